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
;
; An optional component, not chosen unless asked for, starts the SCADA gateway
; (zet-cli.exe gateway COMn ...) at each logon of the user who installs: a task of the
; Task Scheduler whose trigger is that user's own logon, which needs no administrator
; rights (a task for every user's logon or for the start of Windows would). The
; uninstaller ends and deletes the task. Silent: /Gateway=COMn chooses it,
; /GatewayOptions="--modbus ADDR:PORT ..." gives the gateway's options.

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
!include FileFunc.nsh
!include WordFunc.nsh
!include Sections.nsh
!include nsDialogs.nsh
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
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_COMPONENTSPAGE_TEXT_TOP "Шлюз SCADA передаёт текущие массы терминала в SCADA по Modbus TCP и MQTT. Отметьте его, если он должен работать на этом компьютере всё время, пока вы вошли в Windows."
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
Page custom GatewayPage GatewayPageLeave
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

; The gateway's port and options: from the command line, else what the page suggests.
Var GatewayPort
Var GatewayOptions
Var GatewayPortField
Var GatewayOptionsField
!define GATEWAY_DEFAULT_OPTIONS "--modbus 127.0.0.1:502"

Function .onInit
  SetRegView 64
  !insertmacro MULTIUSER_INIT
  StrCpy $GatewayPort "COM1"
  StrCpy $GatewayOptions "${GATEWAY_DEFAULT_OPTIONS}"
  Call GatewayFromCommandLine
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

Section "Конфигуратор ЗЕТ" SectionProgram
  SectionIn RO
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

; The task: at this user's logon, as this user without elevation, with no time limit; a
; second start while the gateway runs is ignored. Its name holds the user's, as tasks of
; several users share the scheduler's folder. The uninstall entry notes it.
Section /o "Шлюз SCADA при входе в Windows" SectionGateway
  ReadEnvStr $0 USERDOMAIN
  ReadEnvStr $1 USERNAME
  StrCpy $2 "Шлюз SCADA Конфигуратора ЗЕТ ($1)"
  InitPluginsDir
  StrCpy $3 "$PLUGINSDIR\gateway-task.xml"
  FileOpen $4 "$3" w
  FileWriteUTF16LE /BOM $4 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $4 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $4 '  <RegistrationInfo><Description>Конфигуратор ЗЕТ: шлюз SCADA при входе в Windows (zet-cli.exe gateway $GatewayPort $GatewayOptions).</Description></RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $4 '  <Triggers><LogonTrigger><Enabled>true</Enabled><UserId>$0\$1</UserId></LogonTrigger></Triggers>$\r$\n'
  FileWriteUTF16LE $4 '  <Principals><Principal id="Author"><UserId>$0\$1</UserId><LogonType>InteractiveToken</LogonType><RunLevel>LeastPrivilege</RunLevel></Principal></Principals>$\r$\n'
  FileWriteUTF16LE $4 '  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries><StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><ExecutionTimeLimit>PT0S</ExecutionTimeLimit><Enabled>true</Enabled></Settings>$\r$\n'
  FileWriteUTF16LE $4 '  <Actions Context="Author"><Exec><Command>"$INSTDIR\zet-cli.exe"</Command><Arguments>gateway $GatewayPort $GatewayOptions</Arguments><WorkingDirectory>$INSTDIR</WorkingDirectory></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $4 '</Task>$\r$\n'
  FileClose $4
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /TN "$2" /XML "$3" /F'
  Pop $5
  ${If} $5 == 0
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "GatewayTask" "$2"
    DetailPrint "Задание «$2»: zet-cli.exe gateway $GatewayPort $GatewayOptions при входе в Windows."
  ${Else}
    MessageBox MB_OK|MB_ICONEXCLAMATION "Не удалось создать задание планировщика для шлюза SCADA (код $5). Программа установлена; шлюз можно запускать вручную: zet-cli.exe gateway $GatewayPort $GatewayOptions" /SD IDOK
  ${EndIf}
SectionEnd

; /Gateway=COMn chooses the gateway with that port, /GatewayOptions= its options.
Function GatewayFromCommandLine
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/Gateway=" $R1
  ${IfNot} ${Errors}
    ; Only its first word: an option after it that a caller put in quotes as a whole
    ; ("/GatewayOptions=...") does not start with " /" and would be read as part of it.
    ${WordFind} $R1 " " "+1" $GatewayPort
    !insertmacro SelectSection ${SectionGateway}
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/GatewayOptions=" $R1
  ${IfNot} ${Errors}
    StrCpy $GatewayOptions $R1
  ${EndIf}
FunctionEnd

; Shown only when the gateway was chosen.
Function GatewayPage
  ${IfNot} ${SectionIsSelected} ${SectionGateway}
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "Шлюз SCADA" "Порт терминала и параметры шлюза"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 30u "При каждом вашем входе в Windows будет запускаться zet-cli.exe gateway с этим портом и параметрами. Окно шлюза можно свернуть; закрытое окно останавливает шлюз до следующего входа."
  Pop $0
  ${NSD_CreateLabel} 0 36u 35% 12u "COM-порт терминала:"
  Pop $0
  ${NSD_CreateText} 36% 34u 25% 12u "$GatewayPort"
  Pop $GatewayPortField
  ${NSD_CreateLabel} 0 54u 35% 12u "Параметры шлюза:"
  Pop $0
  ${NSD_CreateText} 36% 52u 64% 12u "$GatewayOptions"
  Pop $GatewayOptionsField
  ${NSD_CreateLabel} 0 72u 100% 48u "Адрес 127.0.0.1 — только программы этого компьютера. Чтобы SCADA на другом компьютере читала шлюз, укажите --modbus 0.0.0.0:502; брандмауэр Windows спросит разрешение, и дать его может только администратор. Все параметры шлюза (и MQTT) — в руководстве пользователя и в выводе zet-cli.exe gateway --help."
  Pop $0
  nsDialogs::Show
FunctionEnd

Function GatewayPageLeave
  ${NSD_GetText} $GatewayPortField $GatewayPort
  ${NSD_GetText} $GatewayOptionsField $GatewayOptions
  StrCpy $0 $GatewayPort 3
  StrCpy $1 $GatewayPort "" 3
  IntOp $2 $1 + 0
  ${If} $0 != "COM"
  ${OrIf} $2 < 1
  ${OrIf} "$2" != "$1"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Укажите порт в виде COM и номера, например COM3."
    Abort
  ${EndIf}
FunctionEnd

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
  ; The gateway's task first: ending it ends the running gateway, whose program is removed below.
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "GatewayTask"
  ${If} $0 != ""
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /End /TN "$0"'
    Pop $1
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "$0" /F'
    Pop $1
  ${EndIf}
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
