@echo off
rem SPDX-License-Identifier: MIT
rem wux-nightly.bat OUTBOUND: the nightly run of wux.exe, for the Task
rem Scheduler. wux.exe always ends with status 0, so a run that went wrong
rem looks like one that went well. This passes its report on unchanged to
rem standard output, then ends with status 1, its reasons on standard
rem error, when held *.WU_ files are left in the outbound, when a Killing
rem run (no flow file) left *.WUX files, or when nothing follows the
rem banner. The program is the wux.exe beside this file (wux32.exe on
rem 32-bit Windows). The outbound is given as wux.exe takes it, without
rem quotes; a path with blanks is fine.
setlocal EnableExtensions DisableDelayedExpansion
set "ME=wux-nightly"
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
rem wux.exe would only say "Nothing to process" for a folder that is not
rem there.
if not exist "%OUT%\" goto nofolder

set TRIES=0
:report
set /a TRIES+=1
if %TRIES% GTR 50 goto noreport
set "REPORT=%TEMP%\wux-nightly-%RANDOM%%RANDOM%.txt"
if exist "%REPORT%" goto report
rem The redirection goes before the outbound: behind it, the blank in
rem front of it would end up in the path.
"%WUX%" >"%REPORT%" %OUT%
set STATUS=%ERRORLEVEL%
type "%REPORT%"

set FAIL=0
if "%STATUS%"=="0" goto status_ok
>&2 echo %ME%: wux ended with status %STATUS%
set FAIL=1
:status_ok
rem The report is a blank line, the banner, a blank line, then what the
rem run did; for /f passes over the blank lines.
set LINES=0
for /f "usebackq delims=" %%l in ("%REPORT%") do set /a LINES+=1
rem A Killing run says so in the line after the banner. (Not by findstr:
rem Wine's answers every /b /c: search as found.)
set KILLING=
for /f "usebackq tokens=1" %%w in ("%REPORT%") do if "%%w"=="Killing" set KILLING=1
del "%REPORT%"
rem The names are looked at from inside the outbound: Wine's cmd does not
rem expand a wildcard in quotes, and a path without them breaks at a blank.
rem A search of *.WUX also finds long names whose short name matches: only
rem the extension itself counts.
pushd "%OUT%"
set WUXLEFT=
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" set WUXLEFT=1
set HELD=
for %%f in (*.WU_) do if /i "%%~xf"==".WU_" set HELD=1

if %LINES% GTR 1 goto killing
set FAIL=1
if defined WUXLEFT >&2 echo %ME%: nothing follows the banner and *.WUX files are still there: the search for flow files failed and nothing was touched
if not defined WUXLEFT >&2 echo %ME%: nothing follows the banner: every *.WUX file was deleted, since no flow line named one that was there
:killing
if not defined KILLING goto held
if not defined WUXLEFT goto held
set FAIL=1
>&2 echo %ME%: a Killing run (no flow file) left *.WUX files, so a delete failed (a read-only file?) and stopped the rest:
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" >&2 echo %ME%:   %%~nxf
:held
if not defined HELD goto end
set FAIL=1
>&2 echo %ME%: held *.WU_ files stand in the outbound, so the mailer misses them:
for %%f in (*.WU_) do if /i "%%~xf"==".WU_" >&2 echo %ME%:   %%~nxf
:end
popd
endlocal & exit /b %FAIL%

:usage
>&2 echo usage: %ME% OUTBOUND
endlocal & exit /b 2
:noprogram
>&2 echo %ME%: no %WUX%
endlocal & exit /b 1
:nofolder
>&2 echo %ME%: %OUT% is no folder: nothing was cleaned
endlocal & exit /b 1
:noreport
>&2 echo %ME%: no file for the report could be made in %TEMP%
endlocal & exit /b 1
