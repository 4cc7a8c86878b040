; The Windows installer of the Brasaforte launcher (NSIS 3, Modern UI 2, Brazilian Portuguese only).
; Built by instalador/CMakeLists.txt, which passes:
;   VERSAO (1.0.1)  VERSAO_NUMEROS (1.0.1.0)  EXE (the Brasaforte.exe to install)  ICONE (brasaforte.ico)
;   SITE (https://brasaforte.com.br/)  SAIDA (the installer to write)  [DISCORD (link for launcher.ini)]
;   CABECALHO, LATERAL (the crest's bitmaps of resources/instalador: page header, welcome and finish)
; Per user, without administrator rights, into %LOCALAPPDATA%\Programs\Brasaforte, a folder the
; launcher's self-update can always write. It touches only that folder, the user's Start menu and
; desktop shortcuts, its own record under HKCU\...\Uninstall\Brasaforte, and, on removal and only when
; the player says so, the player's data in %LOCALAPPDATA%\Brasaforte.

Target amd64-unicode          ; Wine's 64-bit loader runs it; a 32-bit stub would not start there
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WinMessages.nsh

!define CHAVE_APPS "Software\Microsoft\Windows\CurrentVersion\Uninstall\Brasaforte"
; Where the WebView2 runtime registers itself: the same three places, in the same order, that the
; launcher's loader reads (HKLM 32-bit view, HKLM, HKCU), and the file it then loads from that folder.
!define CHAVE_RUNTIME "SOFTWARE\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define DLL_RUNTIME "EBWebView\x64\EmbeddedBrowserWebView.dll"
!define PAGINA_WEBVIEW2 "https://developer.microsoft.com/pt-br/microsoft-edge/webview2/"
; The class of both launcher windows (launcher and game); a window of it means the executable runs.
!define CLASSE_JANELA "BrasaforteJanela"
!define ESPERA_FECHAR 100     ; tenths of a second a launcher gets to close (10 s)

Name "Brasaforte"
Caption "Instalação do Brasaforte ${VERSAO}"
OutFile "${SAIDA}"
InstallDir "$LOCALAPPDATA\Programs\Brasaforte"
BrandingText "Brasaforte ${VERSAO}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSAO_NUMEROS}"
VIFileVersion "${VERSAO_NUMEROS}"

Var runtimeFalta   ; 1 when no registered WebView2 runtime was found
Var textoFim
Var exeAnterior    ; 1 when an installed Brasaforte.exe was set aside as .old

!define MUI_ICON "${ICONE}"
!define MUI_UNICON "${ICONE}"
!define MUI_ABORTWARNING
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${CABECALHO}"
!define MUI_WELCOMEFINISHPAGE_BITMAP "${LATERAL}"

!insertmacro MUI_PAGE_WELCOME
!define MUI_COMPONENTSPAGE_NODESC
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_TEXT "$textoFim"
; The text without a runtime runs to five lines: the large box keeps it clear of the check boxes below.
!define MUI_FINISHPAGE_TEXT_LARGE
!define MUI_FINISHPAGE_RUN "$INSTDIR\Brasaforte.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Abrir o Brasaforte agora"
!define MUI_FINISHPAGE_SHOWREADME ""
!define MUI_FINISHPAGE_SHOWREADME_TEXT "Abrir a página do Microsoft Edge WebView2 Runtime"
!define MUI_FINISHPAGE_SHOWREADME_FUNCTION abrirPaginaWebView2
!define MUI_PAGE_CUSTOMFUNCTION_SHOW mostrarFim
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "PortugueseBR"

VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductName" "Brasaforte"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "CompanyName" "Brasaforte"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileDescription" "Instalador do Brasaforte"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "FileVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "ProductVersion" "${VERSAO}"
VIAddVersionKey /LANG=${LANG_PORTUGUESEBR} "LegalCopyright" "Brasaforte"

; ---- Shared by installer and uninstaller ----------------------------------------------------------

; Asks every launcher window to close and waits for them to go. Interactive: the player is told first
; and may cancel; a launcher that outlives the wait is named again until it closes or the player gives
; up. Silent: the wait alone, then the work goes on (the installer sets a running executable aside).
!macro FECHAR_LAUNCHER prefixo
Function ${prefixo}fecharLauncher
  FindWindow $0 "${CLASSE_JANELA}"
  ${If} $0 == 0
    Return
  ${EndIf}
  MessageBox MB_OKCANCEL|MB_ICONINFORMATION "O Brasaforte está aberto e será fechado para continuar." /SD IDOK IDOK pedir
  Quit
  pedir:
  StrCpy $1 0
  ${Do}
    FindWindow $0 "${CLASSE_JANELA}"
    ${If} $0 == 0
      Sleep 500  ; the process ends a moment after its last window
      Return
    ${EndIf}
    ; Posted, not sent: the launcher's loop notices a close only among its queued messages.
    System::Call 'user32::PostMessageW(p $0, i ${WM_CLOSE}, p 0, p 0)'
    Sleep 100
    IntOp $1 $1 + 1
  ${LoopUntil} $1 >= ${ESPERA_FECHAR}
  ${If} ${Silent}
    Return
  ${EndIf}
  MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "O Brasaforte ainda está aberto. Feche todas as janelas dele e tente de novo." IDRETRY pedir
  Quit
FunctionEnd
!macroend
!insertmacro FECHAR_LAUNCHER ""
!insertmacro FECHAR_LAUNCHER "un."

; ---- Installer -------------------------------------------------------------------------------------

Function .onInit
  SetShellVarContext current
  SetRegView 64
  Call verificarRuntime
  ${If} $runtimeFalta == 1
    StrCpy $textoFim "O Brasaforte foi instalado, mas este computador não tem o Microsoft Edge WebView2 Runtime, de que o launcher precisa para abrir. Instale-o no site da Microsoft e depois abra o Brasaforte."
  ${Else}
    StrCpy $textoFim "O Brasaforte foi instalado no seu computador.$\r$\n$\r$\nClique em Concluir para fechar este assistente."
  ${EndIf}
FunctionEnd

; $runtimeFalta = 0 when one of the loader's places names a folder that holds the runtime's DLL.
Function verificarRuntime
  StrCpy $runtimeFalta 1
  SetRegView 32
  ReadRegStr $0 HKLM "${CHAVE_RUNTIME}" "EBWebView"
  Call runtimeNaPasta
  SetRegView 64
  ReadRegStr $0 HKLM "${CHAVE_RUNTIME}" "EBWebView"
  Call runtimeNaPasta
  ReadRegStr $0 HKCU "${CHAVE_RUNTIME}" "EBWebView"
  Call runtimeNaPasta
FunctionEnd

Function runtimeNaPasta
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\${DLL_RUNTIME}"
    StrCpy $runtimeFalta 0
  ${EndIf}
FunctionEnd

Function mostrarFim
  ${If} $runtimeFalta == 1
    ; Without the runtime the launcher would only show its missing-runtime box.
    SendMessage $mui.FinishPage.Run ${BM_SETCHECK} ${BST_UNCHECKED} 0
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_CHECKED} 0
  ${Else}
    SendMessage $mui.FinishPage.ShowReadme ${BM_SETCHECK} ${BST_UNCHECKED} 0
    ShowWindow $mui.FinishPage.ShowReadme ${SW_HIDE}
  ${EndIf}
FunctionEnd

Function abrirPaginaWebView2
  ExecShell "open" "${PAGINA_WEBVIEW2}"
FunctionEnd

; Ends a failed install before anything that names the launcher (record, shortcuts) is written: the
; player is told why (interactive), and the exit status is non-zero (silent: 2, as any script abort).
!macro FALHAR_INSTALACAO texto
  MessageBox MB_OK|MB_ICONSTOP "${texto}" /SD IDOK
  SetErrorLevel 2
  Abort
!macroend

Section "Brasaforte" secLauncher
  SectionIn RO
  Call fecharLauncher
  ; A folder that cannot be made (the path, or a part of it, is a file) would take no file at all.
  ClearErrors
  CreateDirectory "$INSTDIR"
  ${IfNot} ${FileExists} "$INSTDIR\*.*"
    !insertmacro FALHAR_INSTALACAO "Não foi possível instalar o Brasaforte em $INSTDIR: a pasta não pôde ser criada (já existe um arquivo com esse nome?). Nada foi instalado."
  ${EndIf}
  SetOutPath "$INSTDIR"
  ; A launcher that did not close still holds its executable, which can be renamed but not replaced:
  ; it is set aside as .old, which the launcher removes at its next start, as after a self-update.
  StrCpy $exeAnterior 0
  Delete "$INSTDIR\Brasaforte.exe.old"
  ${If} ${FileExists} "$INSTDIR\Brasaforte.exe"
    Rename "$INSTDIR\Brasaforte.exe" "$INSTDIR\Brasaforte.exe.old"
    StrCpy $exeAnterior 1
  ${EndIf}
  ClearErrors
  File "/oname=Brasaforte.exe" "${EXE}"
  ${If} ${Errors}
    ; The installed launcher, if any, is put back as it was.
    ${If} $exeAnterior == 1
      Delete "$INSTDIR\Brasaforte.exe"
      Rename "$INSTDIR\Brasaforte.exe.old" "$INSTDIR\Brasaforte.exe"
    ${EndIf}
    !insertmacro FALHAR_INSTALACAO "Não foi possível gravar $INSTDIR\Brasaforte.exe. Nada foi instalado."
  ${EndIf}
  ClearErrors
  WriteUninstaller "$INSTDIR\Desinstalar.exe"
  ${If} ${Errors}
    !insertmacro FALHAR_INSTALACAO "Não foi possível gravar $INSTDIR\Desinstalar.exe. O Brasaforte não foi registrado no Windows."
  ${EndIf}
!ifdef DISCORD
  ; The operator's community link, written once: a launcher.ini already there is the player's or an
  ; earlier install's, and an upgrade keeps it.
  ${IfNot} ${FileExists} "$INSTDIR\launcher.ini"
    FileOpen $0 "$INSTDIR\launcher.ini" w
    FileWrite $0 "# link da comunidade (escrito pelo instalador)$\r$\ndiscord = ${DISCORD}$\r$\n"
    FileClose $0
  ${EndIf}
!endif
  CreateShortcut "$SMPROGRAMS\Brasaforte.lnk" "$INSTDIR\Brasaforte.exe" "" "$INSTDIR\Brasaforte.exe" 0

  WriteRegStr HKCU "${CHAVE_APPS}" "DisplayName" "Brasaforte"
  WriteRegStr HKCU "${CHAVE_APPS}" "DisplayVersion" "${VERSAO}"
  WriteRegStr HKCU "${CHAVE_APPS}" "Publisher" "Brasaforte"
  WriteRegStr HKCU "${CHAVE_APPS}" "DisplayIcon" "$INSTDIR\Brasaforte.exe,0"
  WriteRegStr HKCU "${CHAVE_APPS}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${CHAVE_APPS}" "UninstallString" '"$INSTDIR\Desinstalar.exe"'
  WriteRegStr HKCU "${CHAVE_APPS}" "QuietUninstallString" '"$INSTDIR\Desinstalar.exe" /S'
  WriteRegStr HKCU "${CHAVE_APPS}" "URLInfoAbout" "${SITE}"
  WriteRegDWORD HKCU "${CHAVE_APPS}" "NoModify" 1
  WriteRegDWORD HKCU "${CHAVE_APPS}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${CHAVE_APPS}" "EstimatedSize" $0

  ${If} $runtimeFalta == 1
    DetailPrint "Falta o Microsoft Edge WebView2 Runtime: instale-o no site da Microsoft (${PAGINA_WEBVIEW2})."
  ${EndIf}
SectionEnd

Section "Atalho na área de trabalho" secAreaDeTrabalho
  CreateShortcut "$DESKTOP\Brasaforte.lnk" "$INSTDIR\Brasaforte.exe" "" "$INSTDIR\Brasaforte.exe" 0
SectionEnd

; ---- Uninstaller -----------------------------------------------------------------------------------

Function un.onInit
  SetShellVarContext current
  SetRegView 64
FunctionEnd

Section "Uninstall"
  Call un.fecharLauncher
  Delete "$INSTDIR\Brasaforte.exe"
  Delete "$INSTDIR\Brasaforte.exe.old"
  Delete "$INSTDIR\Brasaforte.exe.new"
  Delete "$INSTDIR\launcher.ini"
  Delete "$INSTDIR\Desinstalar.exe"
  RMDir "$INSTDIR"  ; only when empty: nothing the player put there is removed
  Delete "$SMPROGRAMS\Brasaforte.lnk"
  Delete "$DESKTOP\Brasaforte.lnk"
  DeleteRegKey HKCU "${CHAVE_APPS}"
  ; The game's login lives in the web view profiles: kept unless the player says otherwise.
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 "Remover também os dados do Brasaforte neste computador (o login do jogo e os dados do launcher em $LOCALAPPDATA\Brasaforte)?$\r$\n$\r$\nSe escolher Não, eles ficam para uma próxima instalação." /SD IDNO IDNO fim
  RMDir /r "$LOCALAPPDATA\Brasaforte"
  fim:
SectionEnd
