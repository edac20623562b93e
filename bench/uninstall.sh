#!/bin/sh
# Removes lumeno, old ("marl-beck") and new ("marlbeck") layout alike, presets
# included: checks what is there, deletes and forgets it with one administrator
# prompt, then checks again. Exits 0 when nothing of it is left.

case "$(uname)" in
    Darwin) shared="/Library/Application Support" ;;
    *) shared="/opt/Application Support" ;;
esac

paths="/Library/Application Support/Avid/Audio/Plug-Ins/lumeno.aaxplugin
/Library/Audio/Plug-Ins/Components/lumeno.component
/Library/Audio/Plug-Ins/VST/lumeno.vst
/Library/Audio/Plug-Ins/VST3/lumeno.vst3
$shared/marl-beck/lumeno
$shared/marlbeck/lumeno
$HOME/Documents/marl-beck/lumeno
$HOME/Documents/marlbeck/lumeno"

receipts="com.marl-beck.lumeno.aax com.marl-beck.lumeno.au com.marl-beck.lumeno.vst com.marl-beck.lumeno.common
com.marlbeck.lumeno.aax com.marlbeck.lumeno.au com.marlbeck.lumeno.vst com.marlbeck.lumeno.vst3 com.marlbeck.lumeno.common"

registered() {
    [ "$(pkgutil --pkgs="$1" 2> /dev/null)" = "$1" ]
}

commands=""
old_ifs=$IFS
IFS='
'
for path in $paths; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        case $path in
            *[\\\"\$\`]*) quoted=$(printf '%s' "$path" | sed 's/[\\"$`]/\\&/g') ;;
            *) quoted=$path ;;
        esac
        commands="$commands sudo rm -rf \"$quoted\";"
    fi
done
IFS=$old_ifs

for receipt in $receipts; do
    if registered "$receipt"; then
        commands="$commands sudo pkgutil --forget $receipt;"
    fi
done

if [ -z "$commands" ]; then
    echo "Nothing of lumeno is installed."
    exit 0
fi

script=$(printf '%s' "$commands" | sed 's/[\\"]/\\&/g')
osascript -e "do shell script \"$script\" with administrator privileges" > /dev/null

left=0
IFS='
'
for path in $paths; do
    if [ -e "$path" ] || [ -L "$path" ]; then
        echo "Still there: $path"
        left=1
    fi
done
IFS=$old_ifs

for receipt in $receipts; do
    if registered "$receipt"; then
        echo "Still registered: $receipt"
        left=1
    fi
done

[ $left -eq 0 ] && echo "lumeno is uninstalled."
exit $left
