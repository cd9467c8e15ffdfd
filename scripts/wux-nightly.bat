@echo off
rem SPDX-License-Identifier: MIT
rem wux-nightly.bat OUTBOUND: the nightly run of wux.exe, for the Task
rem Scheduler. wux.exe always ends with status 0, so a run that went wrong
rem looks like one that went well. This passes its report on unchanged to
rem standard output, then ends with status 1, its reasons on standard
rem error, when held *.WU_ files are left in the outbound, when the report
rem lists a *.WUX file that no flow file names (a delete failed, or the run
rem deleted nothing: an account that may not write the outbound or read a
rem flow file, a node that stayed busy, whose busy flags it then names),
rem when the run says Nothing to process beside *.WUX files, when a busy
rem flag is older than an hour, when a Killing run (no flow file) left
rem *.WUX files, or when nothing follows the banner. The program is the
rem wux.exe beside this file (wux32.exe on 32-bit Windows). The outbound is
rem given as wux.exe takes it, without quotes; a path with blanks is fine.
setlocal EnableExtensions DisableDelayedExpansion
set "ME=wux-nightly"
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
rem wux.exe would only say "Nothing to process" for a folder that is not
rem there.
if not exist "%OUT%\" goto nofolder

set TRIES=0
:report
set /a TRIES+=1
if %TRIES% GTR 50 goto noreport
set "REPORT=%TEMP%\wux-nightly-%RANDOM%%RANDOM%"
if exist "%REPORT%*" goto report
set "BEFORE=%REPORT%-before.txt"
set "FLOWS=%REPORT%-flows.txt"
set "REPORT=%REPORT%.txt"
rem The names are looked at from inside the outbound: Wine's cmd does not
rem expand a wildcard in quotes, and a path without them breaks at a blank.
rem A search of *.WUX also finds long names whose short name matches: only
rem the extension itself counts.
pushd "%OUT%"
type nul >"%BEFORE%"
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" echo %%~nxf>>"%BEFORE%"
popd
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
set NOTHING=
for /f "usebackq delims=" %%l in ("%REPORT%") do if "%%l"=="Nothing to process" set NOTHING=1
pushd "%OUT%"
set WUXLEFT=
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" set WUXLEFT=1
set HELD=
for %%f in (*.WU_) do if /i "%%~xf"==".WU_" set HELD=1
set BUSY=
for %%f in (*.BSY) do if /i "%%~xf"==".BSY" set BUSY=1
set GONE=
for /f "usebackq delims=" %%n in ("%BEFORE%") do if not exist "%%n" set GONE=1
rem Every file the report lists must be one that a flow file names, its
rem name followed by .WUX on a line (find, which Wine's cmd and every
rem Windows has, searches one file, in the case given: the name as the
rem report shows it, upper case, and its base in lower case). A flow file
rem this account may not read names nothing here, as it names nothing to
rem the run.
type nul >"%FLOWS%"
for %%c in (*.CLO) do if /i "%%~xc"==".CLO" type "%%c" >>"%FLOWS%" 2>nul
set UNNAMED=
for /f "usebackq delims=" %%l in ("%REPORT%") do call :listed "%%l"
del "%REPORT%" "%BEFORE%" "%FLOWS%"

if %LINES% GTR 1 goto killing
set FAIL=1
if defined WUXLEFT >&2 echo %ME%: nothing follows the banner and *.WUX files are still there: the search for flow files failed and nothing was touched
if not defined WUXLEFT >&2 echo %ME%: nothing follows the banner: every *.WUX file was deleted, since no flow line named one that was there
:killing
if not defined KILLING goto nothing
if not defined WUXLEFT goto nothing
set FAIL=1
>&2 echo %ME%: a Killing run (no flow file) left *.WUX files, so a delete failed (a read-only file?) and stopped the rest:
for %%f in (*.WUX) do if /i "%%~xf"==".WUX" >&2 echo %ME%:   %%~nxf
:nothing
if not defined NOTHING goto unnamed
if not defined WUXLEFT goto unnamed
set FAIL=1
>&2 echo %ME%: wux said Nothing to process while *.WUX files stand in the outbound, so it saw none of them
:unnamed
if not defined UNNAMED goto stale
set FAIL=1
if defined GONE >&2 echo %ME%: the report lists *.WUX files that no flow file names, so a delete failed (a read-only file?) and stopped the rest:%UNNAMED%
if defined GONE goto stale
>&2 echo %ME%: the report lists *.WUX files that no flow file names, and the run deleted nothing: it was in doubt (a flow file it could not read, a hold that failed, a node that stayed busy) or may not write the outbound:%UNNAMED%
if not defined BUSY goto stale
>&2 echo %ME%: busy flags stand in the outbound, so these nodes are busy (a mailer's session, a tosser at work, or a flag left behind):
for %%f in (*.BSY) do if /i "%%~xf"==".BSY" >&2 echo %ME%:   %%~nxf
:stale
rem A mailer renews its busy flag while a session lasts: one older than an
rem hour was left by a mailer or tool that crashed, and stops that node's
rem mail. Its time, as cmd shows it, against that of a file made now.
set STALE=
if not defined BUSY goto held
set "NOW=%TEMP%\wux-nightly-%RANDOM%%RANDOM%.now"
type nul >"%NOW%"
for %%f in ("%NOW%") do call :minutes "%%~tf"
del "%NOW%"
set "NOWDAY=%DAY%"
set NOWMIN=%MIN%
for %%f in (*.BSY) do if /i "%%~xf"==".BSY" call :stale "%%~nxf" "%%~tf"
if not defined STALE goto held
set FAIL=1
>&2 echo %ME%: busy flags older than an hour stand in the outbound, and no mail goes to their nodes until they are removed (a mailer or tool that crashed?):%STALE%
:held
if not defined HELD goto end
set FAIL=1
>&2 echo %ME%: held *.WU_ files stand in the outbound, so the mailer misses them:
for %%f in (*.WU_) do if /i "%%~xf"==".WU_" >&2 echo %ME%:   %%~nxf
:end
popd
endlocal & exit /b %FAIL%

rem A line of the report: a file it lists that the flow files do not name
rem joins UNNAMED.
:listed
set "LINE=%~1"
if not "%LINE:~-18%"==" still in outbound" goto :eof
set "NAME=%LINE:~0,-18%"
for %%n in ("%NAME%") do set "NAME=%%~nxn"
find "%NAME%" "%FLOWS%" >nul
if not errorlevel 1 goto :eof
set "LOWER=%NAME:~0,-4%"
for %%a in (a b c d e f g h i j k l m n o p q r s t u v w x y z) do call :lower %%a
find "%LOWER%.WUX" "%FLOWS%" >nul
if not errorlevel 1 goto :eof
set "UNNAMED=%UNNAMED% %NAME%"
goto :eof
:lower
call set "LOWER=%%LOWER:%1=%1%%"
goto :eof

rem The time cmd shows for a file ("1/3/2027 5:58 PM", "03.01.2027 17:58"):
rem DAY, its date as shown, and MIN, the minute of that day; MIN is empty
rem when the time has no form this knows.
:minutes
set "DAY="
set "MIN="
set "MINUTE="
for /f "tokens=1,2,3" %%a in ("%~1") do call :clock %%a %%b %%c
if not defined MINUTE goto :eof
set /a MIN=(1%HOUR% - 100) * 60 + 1%MINUTE% - 100
if /i "%HALF%"=="PM" if not "%HOUR%"=="12" set /a MIN+=720
if /i "%HALF%"=="AM" if "%HOUR%"=="12" set /a MIN-=720
goto :eof
:clock
set "DAY=%1"
set "HALF=%3"
for /f "tokens=1,2 delims=:" %%a in ("%2") do call :hour %%a %%b
goto :eof
:hour
set "HOUR=0%1"
set "MINUTE=0%2"
set "HOUR=%HOUR:~-2%"
set "MINUTE=%MINUTE:~-2%"
if "%2"=="" set "MINUTE="
goto :eof
rem A flag older than an hour joins STALE. One of an earlier day is that
rem old unless it is of late yesterday (at most a day before: the least
rem age it can have).
:stale
call :minutes "%~2"
if not defined MIN goto :eof
if not defined NOWMIN goto :eof
set /a AGE=NOWMIN - MIN
if not "%DAY%"=="%NOWDAY%" set /a AGE+=1440
if %AGE% GTR 60 set "STALE=%STALE% %~1"
goto :eof

:help
echo usage: %ME% OUTBOUND
echo Runs wux.exe on the mail outbound OUTBOUND, passes its report on to
echo standard output, and ends with status 1, its reasons on standard error,
echo when the run needs a look; wux-windows.txt tells when.
endlocal & exit /b 0
:version
echo %ME% (wuxsweep) 1.03
endlocal & exit /b 0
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
