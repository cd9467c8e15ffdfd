ECHO OFF
REM WUXNIGHT.BAT OUTBOUND LOG: the nightly run of WUX.COM, from the
REM mailer's event or the nightly batch file. WUX.COM always ends with
REM ERRORLEVEL 0, and a batch file cannot set one, so this runs WUX.COM on
REM OUTBOUND with its report in LOG and then tells, on the screen and at
REM the end of LOG, what a batch file can tell: held *.WU_ files left in the outbound, and *.WUX
REM files left by a Killing run (no flow file), where a delete failed.
REM Whether the report lists a file that no flow file names, only reading
REM the report and the flow files tells. WUX.COM must be in the current
REM directory or on the PATH. Example: WUXNIGHT C:\MAIL\OUT C:\WUX\LAST.LOG
IF "%2"=="" GOTO USE
WUX >%2 %1
IF NOT EXIST %1\*.WU_ GOTO KILLING
ECHO WUXNIGHT: held *.WU_ files are left in %1: the mailer misses them (WUX.TXT: Interrupted runs)
ECHO WUXNIGHT: held *.WU_ files are left in %1: the mailer misses them (WUX.TXT: Interrupted runs) >>%2
:KILLING
IF EXIST %1\*.CLO GOTO END
IF NOT EXIST %1\*.WUX GOTO END
ECHO WUXNIGHT: a Killing run (no flow file) left *.WUX files in %1: a delete failed
ECHO WUXNIGHT: a Killing run (no flow file) left *.WUX files in %1: a delete failed >>%2
GOTO END
:USE
ECHO USE: WUXNIGHT outbound logfile
:END
