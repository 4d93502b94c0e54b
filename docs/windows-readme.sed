# The README for the Windows zip, before installed-readme.sed: without the
# parts marked "posix" (installing on Debian, printing with CUPS, what only
# a POSIX terminal does), and in ASCII, so that `type` in a console at code
# page 437 and the Notepad of Windows XP show it as it is meant: each
# character beyond ASCII becomes the stand-in that the screen draws for it
# on a terminal without it. CR LF comes last.
/^ *<!-- posix -->$/,/^ *<!-- \/posix -->$/d
s/é/e/g
s/Ä/A/g
s/─/-/g
s/□/?/g
s/←/</g
s/→/>/g
s/↑/^/g
s/↓/v/g
s/►/>/g
s/◄/</g
s/☺/?/g
s/♥/?/g
s/♠/?/g
s/○/?/g
s/⌂/?/g
s/♪/?/g
s/◙/?/g
s/¢/?/g
