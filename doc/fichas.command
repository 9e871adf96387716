#!/bin/sh
# The game for Finder, which opens a .command file in Terminal, in the home
# folder: started from its own folder instead, the game finds the examples
# by the names the README gives.
cd "$(dirname "$0")" && exec ./fichas
