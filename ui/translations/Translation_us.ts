<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutMeClass</name>
    <message>
        <source>aboutUs</source>
        <translation>About</translation>
    </message>
    <message>
        <source>checkVersion</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>isLastest</source>
        <translation>This is the latest version</translation>
    </message>
    <message>
        <source>checkingVersion</source>
        <translation>Checking for updates…</translation>
    </message>
    <message>
        <source>newVersionDownloading</source>
        <translation>Version %1 found: downloading, it is installed at the next start</translation>
    </message>
    <message>
        <source>newVersionFromPackageManager</source>
        <translation>Version %1 is available: update it with your package manager</translation>
    </message>
    <message>
        <source>checkVersionFailed</source>
        <translation>Cannot check for updates, please try again later</translation>
    </message>
    <message>
        <source>toWebsite</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>toPrivacy</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>toAgreement</source>
        <translation>Agreement</translation>
    </message>
    <message>
        <source>infoShow</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>shareList</source>
        <translation>Sharing list</translation>
    </message>
    <message>
        <source>Copyright © All Rights Reserved</source>
        <translation>Copyright © All Rights Reserved</translation>
    </message>
</context>
<context>
    <name>AdbThread</name>
    <message>
        <source>安装失败</source>
        <translation>Installation failed</translation>
    </message>
    <message>
        <source>没有连接手机：请用USB连接手机，并在手机上开启USB调试</source>
        <translation>No phone connected: connect it by USB and switch on USB debugging</translation>
    </message>
    <message>
        <source>找不到安装包：%1</source>
        <translation>Package not found: %1</translation>
    </message>
    <message>
        <source>应用包名或启动界面名称无效：%1 %2</source>
        <translation>Invalid package or activity name: %1 %2</translation>
    </message>
    <message>
        <source>无法运行adb：%1</source>
        <translation>Cannot run adb: %1</translation>
    </message>
    <message>
        <source>adb在%1秒内没有完成</source>
        <translation>adb did not finish within %1 seconds</translation>
    </message>
    <message>
        <source>adb异常退出</source>
        <translation>adb ended abnormally</translation>
    </message>
    <message>
        <source>adb结束，返回码%1</source>
        <translation>adb ended with code %1</translation>
    </message>
    <message>
        <source>等待启动..</source>
        <translation>Waiting for the app to start..</translation>
    </message>
</context>
<context>
    <name>CWebPage</name>
    <message>
        <source>shouquandenglu</source>
        <translation>Authorised sign-in</translation>
    </message>
</context>
<context>
    <name>DialogPage</name>
    <message>
        <source>systemConf</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>download</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>privacy</source>
        <translation>Privacy</translation>
    </message>
    <message>
        <source>general</source>
        <translation>General</translation>
    </message>
    <message>
        <source>startup</source>
        <translation>Start-up</translation>
    </message>
    <message>
        <source>selfStart</source>
        <translation>Start with the desktop session</translation>
    </message>
    <message>
        <source>youxijieshuhoutanchu</source>
        <translation>Show the launcher when a game ends</translation>
    </message>
    <message>
        <source>qidongyouxihou</source>
        <translation>After a game starts</translation>
    </message>
    <message>
        <source>smallSelf</source>
        <translation>Minimise the launcher</translation>
    </message>
    <message>
        <source>keepUI</source>
        <translation>Keep the window as it is</translation>
    </message>
    <message>
        <source>browersetting</source>
        <translation>Browser</translation>
    </message>
    <message>
        <source>useCache</source>
        <translation>Use the cache</translation>
    </message>
    <message>
        <source>preload</source>
        <translation>Preload pages</translation>
    </message>
    <message>
        <source>scrollgl</source>
        <translation>Smooth scrolling</translation>
    </message>
    <message>
        <source>usegl</source>
        <translation>Hardware acceleration</translation>
    </message>
    <message>
        <source>clickclearCache</source>
        <translation>Clear the page cache</translation>
    </message>
    <message>
        <source>clearCache</source>
        <translation>Clear cache</translation>
    </message>
    <message>
        <source>downloadsetting</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>unlimit</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>limitRate</source>
        <translation>Limit to</translation>
    </message>
    <message>
        <source>downloadConnections</source>
        <translation>Connections per download</translation>
    </message>
    <message>
        <source>reinstall</source>
        <translation>Clear downloaded data before reinstalling</translation>
    </message>
    <message>
        <source>clearnDownload</source>
        <translation>Clear downloads</translation>
    </message>
    <message>
        <source>selectInstallDir</source>
        <translation>Install folder</translation>
    </message>
    <message>
        <source>reselect</source>
        <translation>Choose again</translation>
    </message>
    <message>
        <source>clearSelected</source>
        <translation>Clear the choice</translation>
    </message>
    <message>
        <source>soundSetting</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>openSound</source>
        <translation>Sound on</translation>
    </message>
    <message>
        <source>closeAction</source>
        <translation>When the main window is closed</translation>
    </message>
    <message>
        <source>hideToTask</source>
        <translation>Hide in the tray</translation>
    </message>
    <message>
        <source>quitApp</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>agreement</source>
        <translation>User agreement</translation>
    </message>
    <message>
        <source>privatement</source>
        <translation>Privacy policy</translation>
    </message>
    <message>
        <source>localHasClear</source>
        <translation>Local data cleared</translation>
    </message>
    <message>
        <source>cacheHasClear</source>
        <translation>Cache cleared</translation>
    </message>
    <message>
        <source>wineRuntime</source>
        <translation>Windows games</translation>
    </message>
    <message>
        <source>wineChecking</source>
        <translation>Looking for Wine…</translation>
    </message>
    <message>
        <source>wineVersion</source>
        <translation>Wine version: </translation>
    </message>
    <message>
        <source>wineMissing</source>
        <translation>Wine is not installed; Windows games cannot run. Install it with: sudo apt install wine64</translation>
    </message>
    <message>
        <source>wine32Missing</source>
        <translation>The 32-bit part (wine32) is not installed; 32-bit Windows games cannot run</translation>
    </message>
    <message>
        <source>pathNoGame</source>
        <translation>The game is not in the chosen folder</translation>
    </message>
    <message>
        <source>deleteFileFailed</source>
        <translation>The package could not be deleted</translation>
    </message>
    <message>
        <source>deleteFileDone</source>
        <translation>The package was deleted</translation>
    </message>
    <message>
        <source>js_dengdaixiazai</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>js_xiazaizhong</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>js_zhunbeianzhuang</source>
        <translation>Ready to install</translation>
    </message>
    <message>
        <source>js_xiazaichucuo</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>js_jixuxiazai</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>js_qidongyouxi</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>js_kaishixiazai</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>js_jijianganzhuang</source>
        <translation>About to install..</translation>
    </message>
    <message>
        <source>js_yuanchengqidong</source>
        <translation>Start on the phone</translation>
    </message>
    <message>
        <source>js_anzhuangshibai</source>
        <translation>Installation failed</translation>
    </message>
    <message>
        <source>js_kaishiyouxi</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>js_shoujisaoma</source>
        <translation>Scan to play on your phone</translation>
    </message>
    <message>
        <source>js_huoquyouxi</source>
        <translation>Get the game</translation>
    </message>
    <message>
        <source>js_jieyajindu</source>
        <translation>Extracting</translation>
    </message>
    <message>
        <source>js_xiazaisudu</source>
        <translation>Speed</translation>
    </message>
    <message>
        <source>js_usbweilianjie</source>
        <translation>No phone is connected by USB</translation>
    </message>
    <message>
        <source>js_usbyilianjie</source>
        <translation>A phone is connected by USB</translation>
    </message>
    <message>
        <source>js_usbjiancezhong</source>
        <translation>Looking for a phone on USB..</translation>
    </message>
    <message>
        <source>js_qinglianjieshouji</source>
        <translation>Connect your phone by USB</translation>
    </message>
    <message>
        <source>js_kaiqiusbtiaoshi</source>
        <translation>To install apps, switch on USB debugging on the phone</translation>
    </message>
    <message>
        <source>js_ruhekaiqiusb</source>
        <translation>How to switch on USB transfer</translation>
    </message>
    <message>
        <source>js_liulanshangcheng</source>
        <translation>Browse the store to add games</translation>
    </message>
    <message>
        <source>js_zhengzaizanting</source>
        <translation>Pausing..</translation>
    </message>
    <message>
        <source>js_zhengzaianzhuang</source>
        <translation>Installing..</translation>
    </message>
    <message>
        <source>js_zhengzaizhunbei</source>
        <translation>Preparing..</translation>
    </message>
    <message>
        <source>js_xiazaiguanli</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>js_tab_xiazaizhong</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>js_tab_dengdai</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>js_tab_wancheng</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>js_tab_shibai</source>
        <translation>Failed</translation>
    </message>
    <message>
        <source>js_tab_quanbu</source>
        <translation>All tasks</translation>
    </message>
    <message>
        <source>js_empty_dengdai</source>
        <translation>No downloads are waiting</translation>
    </message>
    <message>
        <source>js_empty_xiazaizhong</source>
        <translation>Nothing is downloading</translation>
    </message>
    <message>
        <source>js_empty_wancheng</source>
        <translation>No finished downloads</translation>
    </message>
    <message>
        <source>js_empty_shibai</source>
        <translation>No failed downloads</translation>
    </message>
    <message>
        <source>js_empty_wuxiangguan</source>
        <translation>No tasks here</translation>
    </message>
    <message>
        <source>js_empty_quguangguang</source>
        <translation>No downloads yet. Have a look at the store!</translation>
    </message>
    <message>
        <source>js_empty_wujilu</source>
        <translation>No downloads yet</translation>
    </message>
    <message>
        <source>js_jieyazhong</source>
        <translation>Extracting</translation>
    </message>
    <message>
        <source>js_yuanchengqidong_short</source>
        <translation>Start on phone</translation>
    </message>
    <message>
        <source>js_chongxinanzhuang</source>
        <translation>Reinstall</translation>
    </message>
    <message>
        <source>js_anzhuang</source>
        <translation>Install</translation>
    </message>
    <message>
        <source>js_jixuzanting</source>
        <translation>Resume/Pause</translation>
    </message>
    <message>
        <source>js_zhongzhixiazai</source>
        <translation>Cancel the download</translation>
    </message>
    <message>
        <source>js_dakaiwenjianweizhi</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>js_shanchuwenjian</source>
        <translation>Delete the file</translation>
    </message>
    <message>
        <source>js_querenshanchujindu</source>
        <translation>Delete what was downloaded so far?</translation>
    </message>
    <message>
        <source>js_querenshanchubao</source>
        <translation>Delete the downloaded package?</translation>
    </message>
    <message>
        <source>js_tishi</source>
        <translation>Please confirm</translation>
    </message>
    <message>
        <source>js_queding</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>js_quxiao</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>js_xiaoxihezi</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>js_msg_quanbu</source>
        <translation>All messages</translation>
    </message>
    <message>
        <source>js_msg_fensi</source>
        <translation>New followers</translation>
    </message>
    <message>
        <source>js_msg_huifu</source>
        <translation>Replies</translation>
    </message>
    <message>
        <source>js_msg_beizan</source>
        <translation>Likes</translation>
    </message>
    <message>
        <source>js_msg_qun</source>
        <translation>Groups</translation>
    </message>
    <message>
        <source>js_msg_xitong</source>
        <translation>Notices</translation>
    </message>
    <message>
        <source>js_msg_jiazaizhong</source>
        <translation>Loading messages...</translation>
    </message>
    <message>
        <source>js_msg_kong</source>
        <translation>Nothing new for you</translation>
    </message>
    <message>
        <source>js_msg_rushenqing</source>
        <translation>New request to join your group</translation>
    </message>
    <message>
        <source>js_msg_jujue</source>
        <translation>Refuse</translation>
    </message>
    <message>
        <source>js_msg_yunxu</source>
        <translation>Allow</translation>
    </message>
    <message>
        <source>js_msg_jiazaishibai</source>
        <translation>The messages could not be loaded. </translation>
    </message>
    <message>
        <source>js_msg_chongxinjiazai</source>
        <translation>Try again</translation>
    </message>
    <message>
        <source>js_msg_qingqiushibai</source>
        <translation>The request failed, please try again</translation>
    </message>
    <message>
        <source>js_msg_caozuochenggong</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>js_yesterdayAt</source>
        <translation>Yesterday %1</translation>
    </message>
    <message>
        <source>js_daysAgo</source>
        <translation>%1 days ago</translation>
    </message>
</context>
<context>
    <name>LoginDialogClass</name>
    <message>
        <source>LoginGame</source>
        <translation>Sign in</translation>
    </message>
</context>
<context>
    <name>LoginPage</name>
    <message>
        <source>请登录</source>
        <translation>Please sign in</translation>
    </message>
    <message>
        <source>js_qingdenglu</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>js_zuixiaohua</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>js_guanbi</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>js_youxihezi</source>
        <translation>Game Box</translation>
    </message>
    <message>
        <source>js_biaoyu</source>
        <translation>Great games: one click to download, one click to play</translation>
    </message>
    <message>
        <source>js_jisuxiazai</source>
        <translation>Fast downloads</translation>
    </message>
    <message>
        <source>js_zidonggengxin</source>
        <translation>Automatic updates</translation>
    </message>
    <message>
        <source>js_zhanghaoanquan</source>
        <translation>Secure account</translation>
    </message>
    <message>
        <source>js_saomadenglu</source>
        <translation>Scan to sign in</translation>
    </message>
    <message>
        <source>js_zhanghaodenglu</source>
        <translation>Sign in with your account</translation>
    </message>
    <message>
        <source>js_mimadenglu</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>js_shoujidenglu</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>js_shuruzhanghao</source>
        <translation>Account</translation>
    </message>
    <message>
        <source>js_shurumima</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>js_shurushouji</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>js_shuruyanzhengma</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>js_fasongyanzhengma</source>
        <translation>Send code</translation>
    </message>
    <message>
        <source>js_daojishi</source>
        <translation>%1 s left</translation>
    </message>
    <message>
        <source>js_denglu</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>js_dianjishuaxin</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>js_saomatishi</source>
        <translation>Scan the code with your phone to sign in</translation>
    </message>
    <message>
        <source>js_yiyuedutongyi</source>
        <translation>I have read and agree to the </translation>
    </message>
    <message>
        <source>js_yonghuxieyi</source>
        <translation>User Agreement</translation>
    </message>
    <message>
        <source>js_he</source>
        <translation> and the </translation>
    </message>
    <message>
        <source>js_yinsizhengce</source>
        <translation>Privacy Policy</translation>
    </message>
    <message>
        <source>js_meiyouzhanghao</source>
        <translation>No account yet?</translation>
    </message>
    <message>
        <source>js_kuaisuzhuce</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>js_dengluchenggong</source>
        <translation>Signed in</translation>
    </message>
    <message>
        <source>js_wangluoshibai</source>
        <translation>Network error. Try again or contact support.</translation>
    </message>
    <message>
        <source>js_qingtongyixieyi</source>
        <translation>Please read and accept the user agreement</translation>
    </message>
    <message>
        <source>js_shoujigeshicuowu</source>
        <translation>The phone number is not valid</translation>
    </message>
    <message>
        <source>js_erweimashixiao</source>
        <translation>The code has expired</translation>
    </message>
</context>
<context>
    <name>LoginWait</name>
    <message>
        <source>正在登录</source>
        <translation>Signing in</translation>
    </message>
    <message>
        <source>0%</source>
        <translation>0%</translation>
    </message>
    <message>
        <source>jiazaitupian__</source>
        <translation>Loading...</translation>
    </message>
</context>
<context>
    <name>ManageThread</name>
    <message>
        <source>kaishixiazai</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>dengdaixiazai</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>jijiangkaishi</source>
        <translation>Starting soon</translation>
    </message>
    <message>
        <source>zhengzaixiazai__</source>
        <translation>Downloading </translation>
    </message>
    <message>
        <source>jijiangwancheng</source>
        <translation>Almost done</translation>
    </message>
    <message>
        <source>zhunbeigengxin</source>
        <translation>Preparing the update</translation>
    </message>
    <message>
        <source>yizanting</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>xiazaichucuo</source>
        <translation>Download failed</translation>
    </message>
    <message>
        <source>zhengshuwufayanzheng</source>
        <translation>The server&apos;s certificate could not be verified; the download was refused</translation>
    </message>
    <message>
        <source>zhunbeianzhuang</source>
        <translation>Ready to install</translation>
    </message>
    <message>
        <source>zhengzaianzhuang</source>
        <translation>Installing</translation>
    </message>
    <message>
        <source>wufaanzhuang</source>
        <translation>Cannot install</translation>
    </message>
    <message>
        <source>jijianganzhuang__</source>
        <translation>About to install</translation>
    </message>
    <message>
        <source>kaishijiaye__</source>
        <translation>Extracting</translation>
    </message>
    <message>
        <source>jieyazhongqingdengdai</source>
        <translation>Extracting, please wait</translation>
    </message>
    <message>
        <source>kaishijieya__</source>
        <translation>Extracting</translation>
    </message>
    <message>
        <source>zhengzaiyanzheng__</source>
        <translation>Verifying</translation>
    </message>
    <message>
        <source>jieyashibai</source>
        <translation>Extraction failed</translation>
    </message>
    <message>
        <source>qingguanbiyouxichongxinjieya</source>
        <translation>Close the game and extract again</translation>
    </message>
    <message>
        <source>qidongyouxi</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>zhengzaiqidong__</source>
        <translation>Starting</translation>
    </message>
    <message>
        <source>qidongshibai</source>
        <translation>Start failed</translation>
    </message>
    <message>
        <source>wineweianzhuang</source>
        <translation>Wine is not installed, so Windows games cannot run. Install it with: sudo apt install wine64</translation>
    </message>
    <message>
        <source>wine32weianzhuang</source>
        <translation>This is a 32-bit Windows program and the 32-bit part of Wine is missing. Install it with: sudo dpkg --add-architecture i386 &amp;&amp; sudo apt update &amp;&amp; sudo apt install wine32</translation>
    </message>
    <message>
        <source>winebuzhichijiagou</source>
        <translation>This Windows program is built for another processor and cannot run here</translation>
    </message>
    <message>
        <source>winehuanjingshibai</source>
        <translation>The Wine environment for this game could not be created; see the log</translation>
    </message>
    <message>
        <source>wineqidongshibai</source>
        <translation>Wine could not start this program; see the log</translation>
    </message>
    <message>
        <source>huoquyouxi</source>
        <translation>Get the game</translation>
    </message>
    <message>
        <source>localHasClear</source>
        <translation>Local data cleared</translation>
    </message>
    <message>
        <source>wufadakaiwenjian</source>
        <translation>Cannot open the package file</translation>
    </message>
    <message>
        <source>wufaxieruwenjian</source>
        <translation>Cannot write the package file</translation>
    </message>
    <message>
        <source>wufachongzhiwenjian</source>
        <translation>Cannot reset the package file</translation>
    </message>
    <message>
        <source>fanweicuowu</source>
        <translation>The server sent a part of the package that was not asked for</translation>
    </message>
    <message>
        <source>neibucuowu</source>
        <translation>Internal error</translation>
    </message>
    <message>
        <source>xiazaitingzhi__</source>
        <translation>Download stalled: no data received for %1 s</translation>
    </message>
    <message>
        <source>lianjiezhongduan__</source>
        <translation>The connection closed before the package was complete (%1 of %2 bytes)</translation>
    </message>
    <message>
        <source>fuwuqizhaobudao__</source>
        <translation>The package is not on the server (HTTP %1)</translation>
    </message>
    <message>
        <source>fuwuqiguzhang__</source>
        <translation>The server failed (HTTP %1)</translation>
    </message>
    <message>
        <source>fuwuqicuowu__</source>
        <translation>The server refused the download (HTTP %1)</translation>
    </message>
    <message>
        <source>lianjiebeijujue</source>
        <translation>The server refused the connection</translation>
    </message>
    <message>
        <source>zhaobudaofuwuqi</source>
        <translation>The server was not found</translation>
    </message>
    <message>
        <source>lianjiechaoshi</source>
        <translation>The connection timed out</translation>
    </message>
    <message>
        <source>fuwuqiguanbilianjie</source>
        <translation>The server closed the connection</translation>
    </message>
    <message>
        <source>wangluocuowu__</source>
        <translation>Network error (code %1)</translation>
    </message>
    <message>
        <source>xuchuanbeijujue</source>
        <translation>The server refused to continue the download; try again later</translation>
    </message>
    <message>
        <source>jiaoyanshibai</source>
        <translation>The package failed its checksum check and was deleted; download it again</translation>
    </message>
    <message>
        <source>cipanyiman__%1</source>
        <translation>The disk is full: %1 more free space is needed</translation>
    </message>
    <message>
        <source>anzhuangbaosunhuai</source>
        <translation>The package is damaged and was deleted; download it again</translation>
    </message>
    <message>
        <source>anzhuangbaoyibiangeng</source>
        <translation>The package changed on the server during the download; download it again</translation>
    </message>
</context>
<context>
    <name>MorvuSDKKFWinApp</name>
    <message>
        <source>systemConf</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>LoadError</source>
        <translation>Loading failed</translation>
    </message>
    <message>
        <source>cannotconnectserver</source>
        <translation>Cannot reach the server. Check your network and try again.</translation>
    </message>
    <message>
        <source>pathNoGame</source>
        <translation>The game is not in the chosen folder</translation>
    </message>
    <message>
        <source>diskUsed</source>
        <translation>Not enough disk space, please free some</translation>
    </message>
    <message>
        <source>changeAccount</source>
        <translation>Switch account</translation>
    </message>
    <message>
        <source>closeSound</source>
        <translation>Sound off</translation>
    </message>
    <message>
        <source>openSound</source>
        <translation>Sound on</translation>
    </message>
    <message>
        <source>exit</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>showWindow</source>
        <translation>Show window</translation>
    </message>
</context>
<context>
    <name>MorvuSDKKFWinAppClass</name>
    <message>
        <source>appName</source>
        <translation>Game Box</translation>
    </message>
</context>
<context>
    <name>PlayGameClass</name>
    <message>
        <source>开始游戏</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>网页标题</source>
        <translation>Page title</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>前进</source>
        <translation>Forward</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>点击关闭声音</source>
        <translation>Click to turn the sound off</translation>
    </message>
    <message>
        <source>点击恢复声音</source>
        <translation>Click to turn the sound on</translation>
    </message>
    <message>
        <source>手游模式</source>
        <translation>Mobile game mode</translation>
    </message>
    <message>
        <source>使用浏览器打开游戏</source>
        <translation>Open the game in the browser</translation>
    </message>
    <message>
        <source>全屏模式</source>
        <translation>Full screen</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>selectInstallPath</source>
        <translation>Choose the game's folder</translation>
    </message>
    <message>
        <source>应用程序文件缺失，请重新安装游戏</source>
        <translation>Program files are missing. Please reinstall the game.</translation>
    </message>
</context>
</TS>
