#!/usr/bin/env bash
# A card in a reader opens for an ordinary user (no root, no group "disk")
# through the installed udev rule, and nothing else does: udev tags only the
# card's disk, the user lists and plays the card once logind's access list is
# on it, another disk stays closed with a one-line message saying what to
# do, and a card swapped for another medium loses the list.
#
# No udevd runs here: `udevadm test` runs the rules for one device, with the
# installed rule as the only rule. It does so in a mount namespace of its own
# (a private /run for udev's database and rules, an empty /dev holding only
# the loop device's node, bound from the real one), so nothing of the machine
# changes; what logind would do for a tagged device is done by hand.
# usage: card_access_test.sh BUILD PREFIX
set -euo pipefail
build=$1 prefix=$2
skip() {
    echo "SKIP: $*"
    exit 77
}
[ "$(id -u)" -eq 0 ] || skip "needs root (a test user, loop devices, udevadm test)"
for tool in udevadm setfacl getfacl losetup partx blockdev unshare useradd runuser sfdisk Xvfb; do
    command -v "$tool" >/dev/null || skip "$tool is missing (install-deps.sh installs it)"
done
rule=$prefix/lib/udev/rules.d/70-dashview-card.rules
bin=$prefix/bin
[ -f "$rule" ] || { echo "FAIL: no rule at $rule"; exit 1; }

fail=0
bad() { echo "FAIL: $*"; fail=1; }

work=$(mktemp -d)
chmod 755 "$work"
user=dvcard$$
loops=() modes=()
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
    for i in "${!loops[@]}"; do
        setfacl -b "${loops[$i]}" && chmod "${modes[$i]}" "${loops[$i]}"
        losetup -d "${loops[$i]}"
    done
    id "$user" >/dev/null 2>&1 && userdel "$user"
    rm -rf "$work"
}
trap cleanup EXIT

cp --sparse=always "$build/demo/card.img" "$work/card.img"
# The other disk: an ordinary stick with one FAT partition.
truncate -s 64M "$work/other.img"
printf 'label: dos\n,,c\n' | sfdisk -q "$work/other.img"
for image in card other; do
    loop=$(losetup -P -f --show "$work/$image.img" 2>/dev/null) || skip "no loop device"
    loops+=("$loop")
    modes+=("$(stat -c %a "$loop")")
done
card=${loops[0]} other=${loops[1]}
useradd --no-create-home --shell /usr/sbin/nologin "$user"
id -nG "$user" | grep -qw disk && bad "the test user is in the group disk"

# Loop devices are never removable, so the rule's reader gate keeps them out;
# the test's copy lets them through next to USB and SD readers.
sed '/^KERNEL=="mmcblk/a KERNEL=="loop[0-9]*", GOTO="dashview_card_reader"' "$rule" >"$work/loops.rules"
grep -q '^KERNEL=="loop' "$work/loops.rules" || bad "the rule has no reader gate to add loop devices to"
cmp -s "$rule" "$work/loops.rules" && bad "the test's rule is the installed one"

# in_udev_namespace RULE DEVICE COMMAND: runs COMMAND (a shell line, with the
# device node as $1) where RULE is udev's only rule and /dev holds only the
# device, bound from the real node.
in_udev_namespace() {
    unshare --mount --propagation private bash -euc '
        rule=$1 dev=$2 command=$3
        mkdir -p "$work/dev"
        mount --bind /dev "$work/dev"
        mount -t tmpfs none /dev
        touch "$dev" /dev/null
        mount --bind "$work$dev" "$dev"
        mount --bind "$work/dev/null" /dev/null
        mount -t tmpfs none /run
        mkdir -p /run/udev/rules.d
        cp "$rule" /run/udev/rules.d/70-dashview-card.rules
        for dir in /etc/udev/rules.d /usr/lib/udev/rules.d /usr/local/lib/udev/rules.d; do
            [ -d "$dir" ] && mount -t tmpfs none "$dir"
        done
        bash -euc "$command" sh "$dev"' sh "$@"
}
export work

# The tags udev gives DEVICE on ACTION under RULE alone.
udev_tags() {
    in_udev_namespace "$1" "$2" "udevadm test --action=$3 /sys/class/block/\${1#/dev/} 2>/dev/null" |
        sed -n 's/^TAGS=//p'
}

for case in "loops.rules $card add uaccess" "loops.rules $other add -" "loops.rules $card change uaccess" \
            "installed $card add -" "installed $other add -"; do
    read -r which dev action want <<<"$case"
    file=$work/loops.rules
    [ "$which" = installed ] && file=$rule
    tags=$(udev_tags "$file" "$dev" "$action")
    case ":$tags:" in *:uaccess:*) got=uaccess ;; *) got=- ;; esac
    [ "$got" = "$want" ] || bad "$which rule, $action of $dev: tags '$tags', expected ${want/-/no uaccess}"
done

# What logind does for the tagged card when the user is at the seat.
setfacl -m "u:$user:rw" "$card"
as_user() { runuser -u "$user" -- env HOME="$work" "$@"; }

ls_out=$(as_user "$bin/jekt" ls "$card" DRIVING 2>&1) || bad "the user cannot list the card: $ls_out"
clip=$(awk '$2 ~ /_C1\.mp4$/ {print $2; exit}' <<<"$ls_out")
[ -n "$clip" ] || bad "the card's list holds no recording: $ls_out"

# The user plays the card's recording into a window of a private X server.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x720x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -1 "$work/display")
[ "$display" != : ] || { cat "$work/xvfb.log"; bad "Xvfb did not start"; }
if [ -n "$clip" ] && [ "$display" != : ]; then
    play_out=$(as_user DISPLAY="$display" SDL_AUDIODRIVER=dummy "$bin/dashview-play" --quiet --play-for 1 \
        "$card/Brix/DRIVING/$clip" 2>&1) || bad "the user cannot play $clip: $play_out"
fi

# Writing goes the same way: the user formats the card. Its partitions'
# nodes, when the kernel shows them, stay root's (only the disk is tagged).
partx -a "$card" 2>/dev/null || true
format_out=$(as_user "$bin/jekt" format "$card" --yes 2>&1) || bad "the user cannot format the card: $format_out"
fsck_out=$(as_user "$bin/jekt" fsck "$card" 2>&1) || bad "the card the user formatted is not clean: $fsck_out"

# Another disk stays closed, and each tool says in one line what to do.
for tool in "jekt ls $other" "dashview-telemetry $other/Brix/DRIVING/$clip"; do
    read -r program args <<<"$tool"
    if out=$(as_user "$bin/$program" $args 2>&1); then
        bad "the user opened $other with $program"
    fi
    [ "$(wc -l <<<"$out")" -eq 1 ] || bad "$program refuses in more than one line: $out"
    grep -q "Permission denied; a card opens without root once Dashview's package is installed" <<<"$out" ||
        bad "$program does not say what to do: $out"
done

# The card is swapped for another medium in the same reader: the probe of
# the change event takes the user's access list off.
dd if="$work/other.img" of="$card" bs=512 count=1 conv=notrunc status=none
blockdev --flushbufs "$card"
getfacl -cp "$card" 2>/dev/null | grep -q "^user:$user:" || bad "the user's access list is not on $card"
tags=$(udev_tags "$work/loops.rules" "$card" change)
case ":$tags:" in *:uaccess:*) bad "the swapped medium keeps the uaccess tag" ;; esac
getfacl -cp "$card" 2>/dev/null | grep -q "^user:$user:" && bad "the user keeps access to the swapped medium"
as_user "$bin/jekt" ls "$card" >/dev/null 2>&1 && bad "the user still opens the swapped medium"

[ $fail -eq 0 ] && echo "card access: all good"
exit $fail
