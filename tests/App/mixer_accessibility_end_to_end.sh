#!/usr/bin/env bash
# What a screen reader on this desktop hears of the mixer panel, read over AT-SPI from the real
# program (on a display with a window manager of its own, scripts/with-display.sh
# --window-manager, the test command's session bus and sound server), with a stand-in
# application playing at a boosted level and its equaliser set: every slider gives its value as
# the panel shows it (the row's percent times its boost, the device's percent, the band's dB), in
# numbers and in words, and follows a change of the boost; a value set over AT-SPI is taken in
# that unit. The toggle buttons' actions over AT-SPI do what their click does: the equaliser
# closes and opens, a device's information shows, the input devices replace the outputs, each
# button checked as what it shows; an application's output menu opens.
# Usage: mixer_accessibility_end_to_end.sh <program> <tone app>
set -euo pipefail

program=$1
tone_app=$2
source "$(dirname "$0")/end_to_end_common.sh"

sound_server_or_skip
use_screen_reader

tone=org.example.Tono
# The tone at 98 % and twice its level (the row shows 196 %), its lowest band raised 5 dB and its
# highest lowered 3 dB.
write_mixer_settings '{\"org.example.Tono\":{\"bands\":[5,0,0,0,0,0,0,0,0,-3],\"boost\":2,\"muted\":false,\"percent\":98}}'

# Qt joins the accessibility bus when a screen reader says it runs (org.a11y.Status on the session
# bus), or always with this variable. The session bus is shared with the tests that run beside
# this one: saying there that a screen reader runs would change every Qt program they start.
QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 start_program --login-item
within 120 program_ready || fail "the program did not finish starting"
exec {held}> >("$tone_app" --name Tono --id "$tone" --device speakers --amplitude 0.5 >"$work/tone.log" 2>&1)
within 120 grep -q ready "$work/tone.log" || fail "the tone did not play"
# The null sinks play at their full volume.
pactl set-sink-volume speakers 100%

echo "Super+Alt+M opens the panel"
xdotool key super+alt+m
within 120 window_shown "Mezclador de volumen" || fail "the hot key did not show the panel"
# The key a screen reader's user presses on the control it moved to goes to the panel.
within 120 window_active "Mezclador de volumen" || fail "the panel did not take the keyboard"

echo "over AT-SPI: the sliders' values as the panel shows them; a boost of 3 read anew; a value set"
"${reader[@]}" "$app" \
    expect "Volumen de Tono" 196 0 200 "196 por ciento" \
    expect "Volumen de Altavoces" 100 0 100 "100 por ciento" \
    focus "Ecualizador de Tono" \
    run "xdotool key space" \
    expect "31 Hz, ecualizador de Tono" 5 -12 12 "+5 dB" \
    expect "16 kHz, ecualizador de Tono" -3 -12 12 "-3 dB" \
    run "'$program' 'vellomira://mixer/boost?app=$tone&factor=3' >>'$work/program.log' 2>&1" \
    expect "Volumen de Tono" 294 0 300 "294 por ciento" \
    set "Volumen de Tono" 150 \
    expect "Volumen de Tono" 150 0 300 "150 por ciento" ||
    fail "a screen reader does not hear the panel as it shows"
percent_is_50() { [[ $(stored) == *'percent\":50'* ]]; }
within 120 percent_is_50 ||
    fail "150 % set over AT-SPI at a boost of 3 did not store 50 %: $(stored)"

echo "over AT-SPI: the toggle buttons' actions do what their click does"
"${reader[@]}" "$app" \
    checked "Ecualizador de Tono" yes \
    do "Ecualizador de Tono" Toggle \
    gone "31 Hz, ecualizador de Tono" \
    checked "Ecualizador de Tono" no \
    do "Ecualizador de Tono" Toggle \
    expect "31 Hz, ecualizador de Tono" 5 -12 12 "+5 dB" \
    checked "Ecualizador de Tono" yes \
    checked "Información de Auriculares" no \
    do "Información de Auriculares" Toggle \
    shown "Copiar el UID de Auriculares" \
    checked "Información de Auriculares" yes \
    do "Entradas" Toggle \
    shown "Volumen de Micrófono" \
    gone "Volumen de Altavoces" \
    checked "Entradas" yes \
    checked "Salidas" no \
    do "Salida de Tono" ShowMenu \
    menu ||
    fail "a button's action over AT-SPI does not do what its click does"
window_shown "Mezclador de volumen" || fail "the panel closed"
stop_program

echo "1 passed, 0 failed"
