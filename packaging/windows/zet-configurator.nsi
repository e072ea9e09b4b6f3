; Installer of the configurator for Windows x64:
;   makensis -DVERSION=0.9.0 -DPAYLOAD=<stage>/ZET Configurator -DFILES=<stage>/payload.nsh
;            -DICON=<.ico> -DOUTFILE=<setup.exe> zet-configurator.nsi
; PAYLOAD and FILES are made by stage.sh: the programs, the user guide, LICENSE.txt and
; THIRD-PARTY-NOTICES.txt, and the macros that install and remove exactly those files.
;
; Two ways to install (the MultiUser.nsh convention):
;   for all users  - administrator, Program Files, Start menu of all users, uninstall
;                    entry in HKLM;
;   only for me    - no administrator rights, %LOCALAPPDATA%\Programs\ZET Configurator,
;                    the user's Start menu, uninstall entry in HKCU.
; Windows asks an administrator to elevate and then offers both; a user without
; administrator rights is not asked anything and installs only for themselves.
; Silent: /S installs for all users when run as administrator, else only for the user;
; /S /AllUsers or /S /CurrentUser chooses. The uninstaller removes the installation it
; belongs to and nothing else: what it removes is the list of files installed, the links,
; the uninstall entry and the folders the installation created.

Unicode true
Target amd64-unicode

!ifndef VERSION
  !error "VERSION is not defined (-DVERSION=x.y.z)"
!endif
!ifndef PAYLOAD
  !error "PAYLOAD is not defined (-DPAYLOAD=<the staged folder>)"
!endif
!ifndef FILES
  !error "FILES is not defined (-DFILES=<payload.nsh made by stage.sh>)"
!endif
!ifndef ICON
  !error "ICON is not defined (-DICON=<zet-configurator.ico>)"
!endif
!ifndef OUTFILE
  !define OUTFILE "zet-configurator-${VERSION}-setup.exe"
!endif

!define PRODUCT "Конфигуратор ЗЕТ"
!define FOLDER "ZET Configurator"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\zet-configurator"
; The Start-menu folder with the program and the guide.
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
; The folder in Documents where the program writes its files (journal exports and the like).
!define WORK_FOLDER "$DOCUMENTS\${PRODUCT}"

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_INSTDIR "${FOLDER}"
!define MULTIUSER_USE_PROGRAMFILES64
; A second installation in the same mode goes where the first one is.
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_INSTDIR_REGISTRY_VALUENAME "InstallLocation"
; The uninstaller takes its mode from the installation it belongs to (un.onInit).
!define MULTIUSER_NOUNINSTALL
!define MULTIUSER_INIT_TEXT_ALLUSERSNOTPOSSIBLE "Для установки для всех пользователей нужны права администратора. Установите программу только для себя (ключ /CurrentUser) или запустите установку от имени администратора."
!define MULTIUSER_INIT_FUNCTIONQUIT QuitWithoutRights

!include LogicLib.nsh
!include MultiUser.nsh
!include MUI2.nsh
!include "${FILES}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; GNU GPL asks for no acceptance: the page shows the licence and goes on with "Далее".
!define MUI_LICENSEPAGE_BUTTON "$(^NextBtn)"
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Программа распространяется на условиях GNU GPL версии 3 или более поздней; лицензии библиотек в её составе — в файле THIRD-PARTY-NOTICES.txt в папке программы. $_CLICK"
!insertmacro MUI_PAGE_LICENSE "${PAYLOAD}\LICENSE.txt"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "${PRODUCT}: установка"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "ZET"

; A /AllUsers install asked for by a user without administrator rights ends with the
; status Windows gives to "the requested operation requires elevation".
Function QuitWithoutRights
  SetErrorLevel 740
  Quit
FunctionEnd

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
FunctionEnd

; CreateFolderNoted FOLDER VALUE: creates FOLDER when it is not there yet and notes that
; in the uninstall entry under VALUE, so that the uninstaller removes only folders this
; installation made (and only while they are empty).
!macro CreateFolderNoted folder value
  ${IfNot} ${FileExists} "${folder}\*.*"
    CreateDirectory "${folder}"
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "${value}" 1
  ${EndIf}
!macroend

!macro RemoveFolderIfNoted folder value
  ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "${value}"
  ${If} $0 == 1
    RMDir "${folder}"
  ${EndIf}
!macroend

Section "Install"
  ; The parent folder (%LOCALAPPDATA%\Programs) may be missing on a fresh profile.
  ${GetParent} "$INSTDIR" $R0
  !insertmacro CreateFolderNoted "$R0" "CreatedParentFolder"
  !insertmacro ZET_INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The program starts in the user's Documents folder (its "Start in"), where the user can
  ; write. A link for all users cannot name each user's Documents: the program itself
  ; turns there when it finds itself started in its own folder.
  ${If} $MultiUser.InstallMode == "CurrentUser"
    !insertmacro CreateFolderNoted "${WORK_FOLDER}" "CreatedWorkFolder"
    SetOutPath "${WORK_FOLDER}"
  ${Else}
    SetOutPath "$INSTDIR"
  ${EndIf}
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\zet-configurator.exe"
  SetOutPath "$INSTDIR\guide"
  CreateShortcut "${MENU_FOLDER}\Руководство пользователя.lnk" "$INSTDIR\guide\guide.html"

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "ZET"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zet-configurator.exe"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; The installation this uninstaller belongs to is the one whose entry names its folder:
; for all users when HKLM's entry does, else the user's own.
Function un.onInit
  SetRegView 64
  ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 == $INSTDIR
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 != "Admin"
      MessageBox MB_OK|MB_ICONSTOP "Программа установлена для всех пользователей: удалить её может только администратор." /SD IDOK
      SetErrorLevel 740
      Quit
    ${EndIf}
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
  Delete "${MENU_FOLDER}\Руководство пользователя.lnk"
  RMDir "${MENU_FOLDER}"
  !insertmacro ZET_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ; Only while empty: the user's own files in Documents stay. The access codes in
  ; ProgramData and AppData are settings, not part of the installation: they stay too.
  !insertmacro RemoveFolderIfNoted "${WORK_FOLDER}" "CreatedWorkFolder"
  ${GetParent} "$INSTDIR" $R0
  !insertmacro RemoveFolderIfNoted "$R0" "CreatedParentFolder"
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"
SectionEnd
