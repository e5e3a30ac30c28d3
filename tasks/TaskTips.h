#pragma once

#include <QtGlobal>

// Tip keys of the status notices. They are translation keys in the context "ManageThread"; without a
// translation the key itself is shown, so the texts must stay exactly as they are. The marks let the
// translation tools and the key check find them.
namespace tasks::tips {

constexpr char StartDownload[] =
    QT_TRANSLATE_NOOP("ManageThread", "kaishixiazai"); // 1, 6: queued with a free slot; list entry removed
constexpr char WaitingToDownload[] =
    QT_TRANSLATE_NOOP("ManageThread", "dengdaixiazai"); // 1: queued while three downloads run
constexpr char AboutToStart[] =
    QT_TRANSLATE_NOOP("ManageThread", "jijiangkaishi"); // 1: a partial download is restarted
constexpr char Downloading[] =
    QT_TRANSLATE_NOOP("ManageThread", "zhengzaixiazai__"); // 1: every progress event (percentage follows)
constexpr char AboutToFinish[] = QT_TRANSLATE_NOOP("ManageThread", "jijiangwancheng"); // 1: received >= total
constexpr char PreparingUpdate[] =
    QT_TRANSLATE_NOOP("ManageThread", "zhunbeigengxin");                  // 1: an update has been queued
constexpr char Paused[] = QT_TRANSLATE_NOOP("ManageThread", "yizanting"); // 4: aborted for a pause
constexpr char DownloadError[] =
    QT_TRANSLATE_NOOP("ManageThread", "xiazaichucuo"); // 3: transfer error; package missing at install
// 3, error text: an https package whose certificate does not verify (what was wrong goes to the log).
constexpr char CertificateError[] = QT_TRANSLATE_NOOP("ManageThread", "zhengshuwufayanzheng");
constexpr char PreparingInstall[] =
    QT_TRANSLATE_NOOP("ManageThread", "zhunbeianzhuang"); // 2: download finished
constexpr char Installing[] =
    QT_TRANSLATE_NOOP("ManageThread", "zhengzaianzhuang"); // 2: an installer program was started
constexpr char CannotInstall[] =
    QT_TRANSLATE_NOOP("ManageThread", "wufaanzhuang"); // 2: unknown package type; no room to extract
constexpr char AboutToInstall[] =
    QT_TRANSLATE_NOOP("ManageThread", "jijianganzhuang__"); // 7: an Android package goes to the device bridge
constexpr char StartExtracting[] =
    QT_TRANSLATE_NOOP("ManageThread", "kaishijiaye__"); // 7: extraction or patching starts
constexpr char ExtractingPleaseWait[] =
    QT_TRANSLATE_NOOP("ManageThread", "jieyazhongqingdengdai"); // 7: second text of the same notice
constexpr char ExtractingFile[] =
    QT_TRANSLATE_NOOP("ManageThread", "kaishijieya__"); // 7: per-file extraction notice
constexpr char Verifying[] =
    QT_TRANSLATE_NOOP("ManageThread", "zhengzaiyanzheng__"); // 7: extraction progress passed 100 percent
constexpr char ExtractFailed[] =
    QT_TRANSLATE_NOOP("ManageThread", "jieyashibai"); // 9: the archiver did not report success
constexpr char CloseGameAndRetry[] =
    QT_TRANSLATE_NOOP("ManageThread", "qingguanbiyouxichongxinjieya"); // 9: second text of the same notice
constexpr char StartGame[] =
    QT_TRANSLATE_NOOP("ManageThread", "qidongyouxi"); // 5: installed state reached or found
constexpr char Starting[] = QT_TRANSLATE_NOOP("ManageThread", "zhengzaiqidong__"); // 5: a launch begins
constexpr char StartFailed[] =
    QT_TRANSLATE_NOOP("ManageThread", "qidongshibai"); // 5: the game's program file is missing
constexpr char GetGame[] = QT_TRANSLATE_NOOP("ManageThread", "huoquyouxi"); // 0: local data cleared
constexpr char LocalDataCleared[] =
    QT_TRANSLATE_NOOP("ManageThread", "localHasClear"); // argument of the page's setHasSelectInstall

// Why a download failed, as the download list shows it ("%1", "%2": numbers filled in).
constexpr char CannotOpenPackage[] = QT_TRANSLATE_NOOP("ManageThread", "wufadakaiwenjian");
constexpr char CannotWritePackage[] = QT_TRANSLATE_NOOP("ManageThread", "wufaxieruwenjian");
constexpr char CannotResetPackage[] = QT_TRANSLATE_NOOP("ManageThread", "wufachongzhiwenjian");
constexpr char UnaskedRange[] = QT_TRANSLATE_NOOP("ManageThread", "fanweicuowu");
constexpr char InternalError[] = QT_TRANSLATE_NOOP("ManageThread", "neibucuowu");
constexpr char Stalled[] = QT_TRANSLATE_NOOP("ManageThread", "xiazaitingzhi__");         // %1 seconds
constexpr char ClosedEarly[] = QT_TRANSLATE_NOOP("ManageThread", "lianjiezhongduan__");  // %1 of %2 bytes
constexpr char HttpNotFound[] = QT_TRANSLATE_NOOP("ManageThread", "fuwuqizhaobudao__");  // %1 status
constexpr char HttpServerError[] = QT_TRANSLATE_NOOP("ManageThread", "fuwuqiguzhang__"); // %1 status
constexpr char HttpStatus[] = QT_TRANSLATE_NOOP("ManageThread", "fuwuqicuowu__");        // %1 status
constexpr char ConnectionRefused[] = QT_TRANSLATE_NOOP("ManageThread", "lianjiebeijujue");
constexpr char HostNotFound[] = QT_TRANSLATE_NOOP("ManageThread", "zhaobudaofuwuqi");
constexpr char NetworkTimeout[] = QT_TRANSLATE_NOOP("ManageThread", "lianjiechaoshi");
constexpr char RemoteClosed[] = QT_TRANSLATE_NOOP("ManageThread", "fuwuqiguanbilianjie");
constexpr char NetworkError[] = QT_TRANSLATE_NOOP("ManageThread", "wangluocuowu__"); // %1 Qt's error code

// Why a download or an install ended; shown beside the task and sent as its error text.
constexpr char RangeRefused[] =
    QT_TRANSLATE_NOOP("ManageThread", "xuchuanbeijujue"); // 3: the server refused every resume (416)
constexpr char ChecksumMismatch[] =
    QT_TRANSLATE_NOOP("ManageThread", "jiaoyanshibai"); // 3: the package's MD5 differs; it was deleted
constexpr char DiskFull[] =
    QT_TRANSLATE_NOOP("ManageThread", "cipanyiman__%1"); // 3: no room for the package; %1 is the size needed
constexpr char PackageDamaged[] =
    QT_TRANSLATE_NOOP("ManageThread", "anzhuangbaosunhuai"); // 3: the archiver found the package damaged
constexpr char PackageChanged[] =
    QT_TRANSLATE_NOOP("ManageThread", "anzhuangbaoyibiangeng"); // 3: the package changed again while resumed

} // namespace tasks::tips
