; Demo installer (NSIS) of a Windows game: installs the demo game program and nothing else.
; makensis -DPRODUCT_NAME=... -DPROGRAM=<built game program> -DPROGRAM_NAME=<name.exe> -DOUTFILE=<setup.exe> setup.nsi
; With /S it asks nothing; /D=<folder> (last, unquoted) picks another folder.
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

Name "${PRODUCT_NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT_NAME}"

Page directory
Page instfiles

Section "Game"
    SetOutPath "$INSTDIR"
    File "/oname=${PROGRAM_NAME}" "${PROGRAM}"
    FileOpen $0 "$INSTDIR\installed.txt" w
    FileWrite $0 "${PRODUCT_NAME}$\r$\n"
    FileClose $0
SectionEnd
