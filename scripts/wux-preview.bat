@echo off
rem SPDX-License-Identifier: MIT
rem wux-preview.bat OUTBOUND: what a run of wux.exe would do to OUTBOUND,
rem without touching it. The outbound is copied, attributes kept (read-only,
rem hidden, system), into a fresh folder below %TEMP%, so on this machine;
rem wux.exe runs on the copy, and the files it deleted there, those it
rem kept and those it renamed back from their held names are listed. The
rem copy is removed afterwards (not after Ctrl-C: then remove the
rem wux-preview-* folder in %TEMP% by hand). The program is the wux.exe
rem beside this file (wux32.exe on 32-bit Windows). The outbound is given
rem as wux.exe takes it, without quotes.
setlocal EnableExtensions DisableDelayedExpansion
set "ME=wux-preview"
if "%*"=="--help" goto help
if "%*"=="--version" goto version
set "OUT=%*"
if not defined OUT goto usage
rem Without blanks at its end (the shell leaves the one in front of a
rem redirection there) and without a backslash, so that OUT\*.WUX names
rem the files in the folder.
:trim
if "%OUT:~-1%"==" " (set "OUT=%OUT:~0,-1%" & goto trim)
if "%OUT:~-1%"=="\" set "OUT=%OUT:~0,-1%"
if not defined OUT goto usage

set "WUX=%~dp0wux.exe"
if /i "%PROCESSOR_ARCHITECTURE%"=="x86" if not defined PROCESSOR_ARCHITEW6432 set "WUX=%~dp0wux32.exe"
if not exist "%WUX%" goto noprogram
if not exist "%OUT%\" goto nofolder

rem A folder of its own, under a name nothing in %TEMP% has. (Whether
rem mkdir failed is not asked: Wine's mkdir leaves the errorlevel as it was.)
set TRIES=0
:fresh
set /a TRIES+=1
if %TRIES% GTR 50 goto noscratch
set "SCRATCH=%TEMP%\wux-preview-%RANDOM%%RANDOM%"
if exist "%SCRATCH%" goto fresh
mkdir "%SCRATCH%" 2>nul
if not exist "%SCRATCH%\" goto fresh
set "COPY=%SCRATCH%\outbound"
mkdir "%COPY%"
rem A file that cannot be copied makes the copy another outbound, so no
rem preview is shown then. xcopy's 1 says only that there was no file.
xcopy "%OUT%" "%COPY%" /E /I /H /K /Q /Y >nul 2>"%SCRATCH%\copy.txt"
if errorlevel 2 goto nocopy
dir /b /a-d "%COPY%" >"%SCRATCH%\before.txt" 2>nul
"%WUX%" >"%SCRATCH%\report.txt" %COPY%
if errorlevel 1 goto nowux

echo A run of wux on a copy of %OUT% (the outbound itself is not touched).
echo wux's report on the copy:
for /f "usebackq delims=" %%l in ("%SCRATCH%\report.txt") do echo   %%l
rem Gone from the copy: a *.WUX file wux deleted, or a held name whose file
rem got its queued name back (wux never deletes a held file). Each list is
rem walked twice, once to see whether it is empty: Wine's cmd cannot parse a
rem block of several commands behind "for ... do if".
rem The names are looked at from inside the copy: Wine's cmd does not
rem expand a wildcard in quotes, and a path without them breaks at a blank.
set "BEFORE=%SCRATCH%\before.txt"
pushd "%COPY%"
echo would delete:
set ANY=
for /f "usebackq delims=" %%n in ("%BEFORE%") do if not exist "%%n" if /i not "%%~xn"==".WU_" set ANY=1
for /f "usebackq delims=" %%n in ("%BEFORE%") do if not exist "%%n" if /i not "%%~xn"==".WU_" echo   %%n
if not defined ANY echo   none
echo would keep:
set ANY=
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" set ANY=1
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" echo   %%~nxf
if not defined ANY echo   none
echo would rename back from their held names:
set ANY=
for /f "usebackq delims=" %%n in ("%BEFORE%") do if not exist "%%n" if /i "%%~xn"==".WU_" set ANY=1
for /f "usebackq delims=" %%n in ("%BEFORE%") do if not exist "%%n" if /i "%%~xn"==".WU_" echo   %%~nn.WUX
if not defined ANY echo   none
echo would leave held (*.WU_, missing to the mailer):
set ANY=
for %%f in (*.WU_) do if /i "%%~xf"==".WU_" set ANY=1
for %%f in (*.WU_) do if /i "%%~xf"==".WU_" echo   %%~nxf
if not defined ANY echo   none
popd
set STATUS=0
goto clean

:nocopy
>&2 echo %ME%: %OUT% could not be copied whole, so a run on the copy would not show what a run there does:
>&2 type "%SCRATCH%\copy.txt"
set STATUS=1
goto clean
:nowux
>&2 echo %ME%: wux ended with status %ERRORLEVEL% on the copy
set STATUS=1
:clean
rem The copy keeps read-only files, which rd would leave.
attrib -r -h -s "%SCRATCH%\*" /s /d >nul 2>&1
rd /s /q "%SCRATCH%"
endlocal & exit /b %STATUS%

:usage
>&2 echo usage: %ME% OUTBOUND
endlocal & exit /b 2
:noprogram
>&2 echo %ME%: no %WUX%
endlocal & exit /b 1
:nofolder
>&2 echo %ME%: %OUT% is no folder
endlocal & exit /b 1
:noscratch
>&2 echo %ME%: no folder of its own could be made in %TEMP%
endlocal & exit /b 1
:help
echo usage: %ME% OUTBOUND
echo Shows what a run of wux.exe would do to the mail outbound OUTBOUND: runs
echo it on a copy, lists what it would delete, keep and rename back, and
echo removes the copy; wux-windows.txt tells more.
endlocal & exit /b 0
:version
echo %ME% (wuxsweep) 1.03
endlocal & exit /b 0
