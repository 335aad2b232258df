; The installer of the QTX-44 updater for 64-bit Windows 10 and 11. tools/windows-release.sh makes
; it, and gives it these:
;   VERSION           the firmware version of the update file, which names the release
;   FILES             the folder that holds the files to install
;   OUTFILE           where the installer goes
;   SIZE_KB           what the files take, for Apps & features
;   WINDOW            defined when the window program is among the files
;   UNINSTALLER_STEP  a command that checks (and signs) the uninstaller before it is packed in
;
; The programs and the update file go side by side: the window program finds its update file
; beside itself.

Unicode true
; The programs are 64-bit, and so is the installer: a 32-bit one would see the 32-bit Program Files
; and registry, and wine's 64-bit-only build runs it as a silent no-op.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true
RequestExecutionLevel admin

!define NAME "QTX-44 Updater"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QTX44Updater"

Name "${NAME}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${NAME}"
; A new release goes where the last one went.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
!uninstfinalize `${UNINSTALLER_STEP} "%1"` = 0

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey "ProductName" "${NAME}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${NAME} ${VERSION} Setup"
VIAddVersionKey "CompanyName" "QTX Updater developers"
VIAddVersionKey "LegalCopyright" "GPL-3.0-or-later"

!include LogicLib.nsh
!include MUI2.nsh
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Every file a release may have put in FOLDER, the window program too (an older release may have
; had it), and its entry in Apps & features. The folder goes only when empty: a file the user put
; there stays.
!macro REMOVE_RELEASE FOLDER
  Delete "$SMPROGRAMS\${NAME}.lnk"
  Delete "${FOLDER}\QTXUpdateProgram.exe"
  Delete "${FOLDER}\qtx-updtool.exe"
  Delete "${FOLDER}\QTX-44_UP.upd"
  Delete "${FOLDER}\README.txt"
  Delete "${FOLDER}\LICENSE.txt"
  Delete "${FOLDER}\uninstall.exe"
  RMDir "${FOLDER}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
!macroend

; The window program, while it runs, may be updating a controller's firmware, and Windows replaces
; no program that runs: an install or uninstall would end half-done. JUCE's single-instance lock
; tells that it runs, a mutex named after the program (QTXUpdateProgram) in the session's Global
; namespace, or its Local one where Global was refused. Nothing is changed until it has closed; a
; silent run, which no one can answer, ends at once with status 2.
!define WINDOW_LOCK "juceAppLock_QTXUpdateProgram"
!define SYNCHRONIZE 0x00100000
!macro WAIT_FOR_THE_WINDOW_PROGRAM
again:
  System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "Global\${WINDOW_LOCK}") p .r0'
  ${If} $0 P= 0
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "Local\${WINDOW_LOCK}") p .r0'
  ${EndIf}
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${NAME} is running. Close it, then choose Retry." /SD IDCANCEL IDRETRY again
    SetErrorLevel 2
    Quit
  ${EndIf}
!macroend

Function .onInit
  !insertmacro WAIT_FOR_THE_WINDOW_PROGRAM
FunctionEnd

Function un.onInit
  !insertmacro WAIT_FOR_THE_WINDOW_PROGRAM
FunctionEnd

Section
  ; The Start menu of every user, as the files are in Program Files for all.
  SetShellVarContext all
  ; A release installed before this one goes first, wherever it is, so that nothing of it stays
  ; that this one no longer ships.
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  StrCmp $0 "" fresh
  !insertmacro REMOVE_RELEASE "$0"
fresh:
  SetOutPath "$INSTDIR"
  File "${FILES}/qtx-updtool.exe"
  File "${FILES}/QTX-44_UP.upd"
  File "${FILES}/README.txt"
  File "${FILES}/LICENSE.txt"
!ifdef WINDOW
  File "${FILES}/QTXUpdateProgram.exe"
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\QTXUpdateProgram.exe"
  !define ICON "$INSTDIR\QTXUpdateProgram.exe"
!else
  !define ICON "$INSTDIR\uninstall.exe"
!endif
  WriteUninstaller "$INSTDIR\uninstall.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "QTX Updater developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "${ICON}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
SectionEnd

Section Uninstall
  SetShellVarContext all
  !insertmacro REMOVE_RELEASE "$INSTDIR"
SectionEnd
