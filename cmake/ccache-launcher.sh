#!/bin/sh
# Compiler launcher: runs a compilation through ccache (the first argument), except one that
# builds or uses a precompiled header. For those ccache would hash the whole precompiled header
# (some hundred megabytes) on every compilation, hit or miss, which costs more than it saves.
ccache="$1"
shift
for arg in "$@"; do
    case "$arg" in
        *cmake_pch.hxx*) exec "$@" ;;
    esac
done
exec "$ccache" "$@"
