; The Windows installer: Korvane for the current user (no administrator rights needed), a
; Start-menu entry, "Open with Korvane" on folders and drives in Explorer (a memory card opened as
; E:\ is a drive, not a folder), and an uninstaller that takes all of it away again. Made by scripts/package-windows.sh:
;   makensis -DVERSION=x.y.z -DSTAGE=folder-with-the-files -DOUTFILE=installer.exe korvane.nsi
; A 64-bit installer for the 64-bit program (it also runs where no 32-bit layer is installed).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!define APP "Korvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane"
!define VERB_KEY "Software\Classes\Directory\shell\Korvane"
!define DRIVE_VERB_KEY "Software\Classes\Drive\shell\Korvane"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Korvane"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; A running Korvane keeps its program file: the install waits for it to end (20 s), then asks the
; user to close it; a silent install that still cannot replace it fails with exit code 2, never
; reporting an upgrade it did not make.
Function WaitForTheViewer
    StrCpy $R0 0
    again:
        IfFileExists "$INSTDIR\korvane.exe" 0 free
        ClearErrors
        FileOpen $R1 "$INSTDIR\korvane.exe" a
        IfErrors busy
        FileClose $R1
        Goto free
    busy:
        IntOp $R0 $R0 + 1
        IntCmp $R0 40 0 0 ask
        Sleep 500
        Goto again
    ask:
        IfSilent 0 +3
            SetErrorLevel 2
            Quit
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
            "Korvane is running. Close it, then choose Retry." IDRETRY 0 IDCANCEL cancelled
        StrCpy $R0 0
        Goto again
    cancelled:
        SetErrorLevel 2
        Quit
    free:
FunctionEnd

Section "Korvane"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    Call WaitForTheViewer
    ClearErrors
    File "${STAGE}\korvane.exe"
    File "${STAGE}\korvane-list.exe"
    File "${STAGE}\README.txt"
    IfErrors 0 +3
        SetErrorLevel 2
        Abort "Korvane's files could not be replaced."
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\Korvane.lnk" "$INSTDIR\korvane.exe"

    ; Explorer's verb on folders and on drives: the folder, or the drive's top, becomes the root.
    WriteRegStr HKCU "${VERB_KEY}" "" "Open with Korvane"
    WriteRegStr HKCU "${VERB_KEY}" "Icon" "$INSTDIR\korvane.exe"
    WriteRegStr HKCU "${VERB_KEY}\command" "" '"$INSTDIR\korvane.exe" "%1"'
    WriteRegStr HKCU "${DRIVE_VERB_KEY}" "" "Open with Korvane"
    WriteRegStr HKCU "${DRIVE_VERB_KEY}" "Icon" "$INSTDIR\korvane.exe"
    WriteRegStr HKCU "${DRIVE_VERB_KEY}\command" "" '"$INSTDIR\korvane.exe" "%1"'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "The Korvane developers"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\korvane.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext current
    Delete "$INSTDIR\korvane.exe"
    Delete "$INSTDIR\korvane-list.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Korvane.lnk"
    DeleteRegKey HKCU "${VERB_KEY}"
    DeleteRegKey HKCU "${DRIVE_VERB_KEY}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; What the program itself left: its settings, the imaging library's copy and the lock file
    ; that keeps a second start from running beside the first.
    DeleteRegKey HKCU "Software\Korvane"
    Delete "$TEMP\KorvaneGraph.dll"
    Delete "$TEMP\KorvaneGraph.dll.*"
    Delete "$TEMP\KorvaneFormats.dll.*"
    Delete "$TEMP\korvane.lock"
SectionEnd
