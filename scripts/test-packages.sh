#!/usr/bin/env bash
# Builds the Debian packages and meets them as a user would: lintian finds no
# errors; they install with apt-get; the installed Lumetra, started as an
# ordinary user, links to the installed simulator and takes a reading, keeps
# its settings in the user's folders and leaves its program folder alone; the
# README's host builds against libnivora-dev with pkg-config and reads a
# measurement; purging leaves nothing of theirs behind.
# Installing needs root (or sudo); the programs run as the user "nobody".
# Prints "package checks: N passed" or fails.
# Usage: scripts/test-packages.sh [build folder [cmake options]]
#   (as scripts/build-packages.sh; default build-deb)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-deb}

names=(lumetra libnivora1 libnivora-dev glosssim)
user=nobody
group=$(id -gn "$user")
sudo_cmd=()
[[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
apt_get() {
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -o DPkg::Lock::Timeout=600 -y -q --no-install-recommends "$@"
}

checks=0
pass() { checks=$((checks + 1)); echo "ok: $*"; }
fail() { echo "FAILED: $*" >&2; exit 1; }

work=$(mktemp -d /tmp/lumetra-packages.XXXXXX)
chmod 755 "$work"
# Root's files (logs, the session script, the host's source, its input and
# output) are in run/, which only root can write. The user writes only in
# user-run/ (the simulator's link and socket, Lumetra's traces, pid and
# picture, the built host); root never writes, copies, executes or signals
# by what is there: a process of the user could have put a symbolic link or
# another pid in its way.
user_run=$work/user-run
pids=()
cleanup() {
  if [[ -s $user_run/lumetra.pid ]]; then
    as_user sh -c 'kill "$(cat "$1")"' sh "$user_run/lumetra.pid" 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do "${sudo_cmd[@]}" kill "$pid" 2>/dev/null || true; done
  # lintian only while its verdict has not been taken: after that wait its
  # pid may already name another process.
  [[ -z ${lintian_pid:-} ]] || kill "$lintian_pid" 2>/dev/null || true
  # Anything still running from the work folder (a simulator whose starter
  # ended first) goes too, so no process outlives the check.
  "${sudo_cmd[@]}" pkill -f -- "$work/" 2>/dev/null || true
  "${sudo_cmd[@]}" rm -rf "$work"
}
trap cleanup EXIT

# ---------------------------------------------------------------- build
mapfile -t debs < <(scripts/build-packages.sh "$build" "${@:2}")
for name in "${names[@]}"; do
  found=
  for deb in "${debs[@]}"; do
    [[ $(dpkg-deb -f "$deb" Package) == "$name" ]] && found=$deb
  done
  [[ -n $found ]] || fail "no package $name among: ${debs[*]}"
  [[ $(dpkg-deb -f "$found" Version) == "$(sed -n 's/^project(GlossSuite VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ]] ||
    fail "$name has version $(dpkg-deb -f "$found" Version), not the project's"
done
pass "built ${#debs[@]} packages: ${names[*]}"

depends=$(dpkg-deb -f "$(printf '%s\n' "${debs[@]}" | grep /lumetra_)" Depends)
for lib in libqt6widgets6 libqt6serialport6 libc6; do
  [[ $depends == *"$lib"* ]] || fail "lumetra's dependencies miss $lib: $depends"
done
[[ $(dpkg-deb -f "$(printf '%s\n' "${debs[@]}" | grep /libnivora-dev_)" Depends) == *"libnivora1 (= "* ]] ||
  fail "libnivora-dev does not depend on its libnivora1"
pass "dependencies come from the binaries (lumetra: $depends)"

# ---------------------------------------------------------------- lintian
# It only reads the package files, so it runs while they are installed and
# used below (about 20 s saved); its verdict is taken before the purge.
lintian --fail-on error --tag-display-limit 0 "${debs[@]}" >"$work/lintian.log" 2>&1 &
lintian_pid=$!
lintian_verdict() {
  local rc=0
  wait "$lintian_pid" || rc=$?
  lintian_pid=
  if ((rc != 0)); then
    cat "$work/lintian.log"
    fail "lintian found errors"
  fi
  sed 's/^/  lintian: /' "$work/lintian.log"
  pass "lintian: no errors"
}

# ---------------------------------------------------------------- install
# Files of ours outside /usr/local and the user's folders, by name.
ours() {
  find /usr /etc /opt /var/lib /var/cache -xdev -path /usr/local -prune -o \
    \( -iname '*lumetra*' -o -iname '*nivora*' -o -iname '*glosssim*' \) -print 2>/dev/null | sort
}
# Installed, or its configuration files still there.
present() {
  local status
  status=$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null || true)
  [[ -n $status && $status != not-installed ]]
}
installed=()
for name in "${names[@]}"; do
  if present "$name"; then installed+=("$name"); fi
done
((${#installed[@]} == 0)) || apt_get purge "${installed[@]}" >/dev/null
ours >"$work/before.txt"

apt_get install "${debs[@]}" >"$work/apt-install.log" 2>&1 || { cat "$work/apt-install.log"; fail "apt-get install"; }
for name in "${names[@]}"; do
  [[ $(dpkg-query -W -f='${Status}' "$name") == "install ok installed" ]] || fail "$name is not installed"
done
pass "apt-get install ./…deb installed all four"

[[ $(readlink -f /usr/bin/lumetra) == /usr/lib/lumetra/lumetra && -x /usr/lib/lumetra/lumetra ]] ||
  fail "/usr/bin/lumetra does not start /usr/lib/lumetra/lumetra"
# Everything the build put beside the program is in the program folder.
(cd "$build/bin" && find . -mindepth 1 ! -name lumetra.ini | sort) >"$work/built.txt"
(cd /usr/lib/lumetra && find . -mindepth 1 | sort) >"$work/program-folder.txt"
diff -u "$work/built.txt" "$work/program-folder.txt" || fail "the program folder differs from the build's"
for f in /usr/share/applications/com.kavelo.Lumetra.desktop /usr/share/metainfo/com.kavelo.Lumetra.metainfo.xml \
  /usr/share/icons/hicolor/48x48/apps/lumetra.png /usr/share/icons/hicolor/256x256/apps/lumetra.png \
  /usr/share/man/man1/lumetra.1.gz /usr/share/man/man1/glosssim.1.gz; do
  [[ -s $f ]] || fail "missing $f"
done
rule=/usr/lib/udev/rules.d/60-lumetra.rules
grep -q 'ATTRS{idVendor}=="0483", ATTRS{idProduct}=="5740", TAG+="uaccess"' "$rule" || fail "$rule lacks the uaccess rule"
desktop-file-validate /usr/share/applications/com.kavelo.Lumetra.desktop || fail "the desktop entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/com.kavelo.Lumetra.metainfo.xml >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log"; fail "the AppStream metainfo is not valid"; }
[[ $(man -l /usr/share/man/man1/lumetra.1.gz 2>/dev/null) == *"gloss meter data management"* ]] || fail "man lumetra"
pass "program folder, /usr/bin/lumetra, desktop entry and metainfo (both valid), icons, manual pages and udev rule in place"

# ---------------------------------------------------------------- Lumetra
# An ordinary user with empty folders of their own.
home=$work/home
mkdir -p "$home"/{config,data,cache,runtime} "$user_run" "$work/run"
chmod 700 "$home/runtime"
chmod 755 "$work/run"
"${sudo_cmd[@]}" chown -R "$user:$group" "$home" "$user_run"
exec_as_user() {
  exec "${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$@"
}
as_user() {
  "${sudo_cmd[@]}" setpriv --reuid="$user" --regid="$group" --clear-groups \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
    XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" LANG=C.UTF-8 "$@"
}
# ---------------------------------------------------------------- the file manager
# What a file manager asks of a double-clicked test data file: its type (from
# the installed MIME type) and the program that opens it (Lumetra's entry,
# which hands the file over with %f). Asked as the user, whose own folders
# hold no choices of their own.
[[ -s /usr/share/mime/packages/lumetra.xml ]] || fail "missing /usr/share/mime/packages/lumetra.xml"
grep -q '^Exec=lumetra %f$' /usr/share/applications/com.kavelo.Lumetra.desktop ||
  fail "the desktop entry does not hand a file to lumetra"
as_user sh -c 'printf "V7.02" >"$1"' sh "$user_run/Sample Test.VKG"
filetype=$(as_user xdg-mime query filetype "$user_run/Sample Test.VKG")
[[ $filetype == application/x-lumetra-test-data ]] || fail "xdg-mime query filetype of a .VKG file gives '$filetype'"
for type in application/x-lumetra-test-data application/vnd.ms-excel \
  application/vnd.openxmlformats-officedocument.spreadsheetml.sheet; do
  grep -q "^MimeType=.*$type;" /usr/share/applications/com.kavelo.Lumetra.desktop ||
    fail "the desktop entry does not open $type"
done
handler=$(as_user xdg-mime query default application/x-lumetra-test-data)
[[ $handler == com.kavelo.Lumetra.desktop ]] || fail "xdg-mime query default application/x-lumetra-test-data gives '$handler'"
pass "a .vkg file is $filetype and opens with $handler; the entry also opens .xls and .xlsx"

tty_link=$user_run/glosssim-tty
socket=$user_run/glosssim.sock
# A reading whose values are exact in binary, so the one decimal kept by the
# hosts shows them as they are; and its little-endian floats in the answer.
reading=12.5,45.5,78.5
reading_text='12.5 45.5 78.5'
reading_bytes='00 00 48 41 00 00 36 42 00 00 9D 42'
start_simulator() {
  # exec: the background job is the simulator itself, so its pid is $!.
  (exec_as_user /usr/bin/glosssim --link "$tty_link" --control-socket "$socket" --no-stdin \
    --version-string V7.02 --model TR-380 --generate 3,4 --reading "$reading" >"$work/run/glosssim-$1.log" 2>&1) &
  pids+=($!)
  sim_pid=$!
  for _ in $(seq 100); do [[ -e $tty_link ]] && return; sleep 0.1; done
  cat "$work/run/glosssim-$1.log"
  fail "the installed simulator did not start"
}
stop_simulator() {
  "${sudo_cmd[@]}" kill "$sim_pid" 2>/dev/null || true
  wait "$sim_pid" 2>/dev/null || true
}

# The port goes into the user's configuration, the only one an installed
# Lumetra reads; the window and the test tool where the clicks expect them.
as_user mkdir -p "$home/config/Lumetra"
as_user tee "$home/config/Lumetra/lumetra.ini" >/dev/null <<EOF
[ScanComPort]
PortName=$tty_link
[Wnd]
PosX=0
PosY=0
Width=1000
Height=760
[PageGloss]
DispRef=0
[TestTool]
PosX=0
PosY=0
EOF
program_folder_state() { find /usr/lib/lumetra -printf '%P %s %m %T@\n' | sort; }
program_folder_state >"$work/program-before.txt"

start_simulator lumetra
cp scripts/test-packages-session.sh "$work/run/lumetra-session.sh"
chmod 755 "$work/run/lumetra-session.sh"
if ! as_user timeout 300 xvfb-run -a -s "-screen 0 1280x860x24" \
  "$work/run/lumetra-session.sh" "$user_run" "$reading_bytes" >"$work/session.log" 2>&1; then
  cat "$work/session.log"
  echo "--- Lumetra's traces:"
  as_user tail -n 40 "$user_run/lumetra.log" || true
  fail "the installed Lumetra did not link and take a reading"
fi
stop_simulator
sed 's/^/  /' "$work/session.log"
as_user cat "$user_run/lumetra.png" >"$work/run/lumetra.png" 2>/dev/null &&
  cp "$work/run/lumetra.png" "$build/installed-lumetra.png" || true
pass "installed Lumetra linked to the installed glosssim and took the reading $reading_text"

program_folder_state >"$work/program-after.txt"
diff -u "$work/program-before.txt" "$work/program-after.txt" || fail "Lumetra wrote into its program folder"
ini=$home/config/Lumetra/lumetra.ini
as_user grep -q '^DateString=' "$ini" || { as_user cat "$ini"; fail "Lumetra did not write its settings to $ini"; }
as_user grep -q "^PortName=$tty_link" "$ini" || { as_user cat "$ini"; fail "the port was not kept in $ini"; }
pass "program folder untouched; settings written to the user's $ini"

# ---------------------------------------------------------------- a Nivora host
# The README's ten lines, built with pkg-config against the installed files.
sed -n '/^## Nivora/,/^## /p' README.md | sed -n '/^```c$/,/^```$/p' | sed '1d;$d' |
  sed "s|/tmp/glosssim-tty|$tty_link|" >"$work/run/host.c"
grep -q NV_Init "$work/run/host.c" || fail "no host program found in README.md"
as_user sh -c "cd '$user_run' && cc -Wall -o host '$work/run/host.c' \$(pkg-config --cflags --libs nivora)" ||
  fail "the README's host does not build against libnivora-dev"
[[ $(as_user ldd "$user_run/host") =~ libnivora\.so\.1\ =\>\ (/usr)?/lib/[^/]+/libnivora\.so\.1\  ]] || fail "the host does not load the installed libnivora.so.1"
start_simulator host
# Root opens the fifo and the output for the host, in root's folder.
mkfifo "$work/run/host-input"
as_user timeout 60 "$user_run/host" <"$work/run/host-input" >"$work/run/host.out" 2>&1 &
host_pid=$!
exec 7>"$work/run/host-input"
for _ in $(seq 300); do grep -qx "$reading_text" "$work/run/host.out" && break; sleep 0.1; done
echo >&7
exec 7>&-
host_rc=0
wait "$host_pid" || host_rc=$?
stop_simulator
grep -qx "$reading_text" "$work/run/host.out" && ((host_rc == 0)) || {
  cat "$work/run/host.out"
  fail "the README's host did not read $reading_text (exit $host_rc)"
}
pass "the README's host built with pkg-config against libnivora-dev and read $reading_text"

lintian_verdict

# ---------------------------------------------------------------- purge
apt_get purge "${names[@]}" >"$work/apt-purge.log" 2>&1 || { cat "$work/apt-purge.log"; fail "apt-get purge"; }
for name in "${names[@]}"; do
  if present "$name"; then fail "$name is still there"; fi
done
left=()
for deb in "${debs[@]}"; do
  while read -r path; do
    path=${path#.}
    [[ -L $path || -f $path ]] && left+=("$path")
  done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t)
done
ours >"$work/after.txt"
mapfile -t -O "${#left[@]}" left < <(comm -13 "$work/before.txt" "$work/after.txt")
((${#left[@]} == 0)) || fail "left after purge: ${left[*]}"
[[ -s $ini ]] || fail "the purge touched the user's settings"
pass "apt-get purge removed them and left nothing of theirs outside the user's folders"

echo "package checks: $checks passed"
