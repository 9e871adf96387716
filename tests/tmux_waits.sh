# Waits of the tmux tests, sourced by them: on tmux's reports of a changed
# screen, and on /proc, never on a clock. The sourcing script sets
# `give_up_seconds`, starts a control client of tmux as the coprocess
# `events`, and names in `players` the processes between a key and the
# screen.

# Blocks until tmux reports a change of the screen, or fails after the
# give-up bound.
next_event() {
  local line
  read -r -t "$give_up_seconds" -u "${events[0]}" line || return 1
  # What else is reported already counts as the same change.
  while read -r -t 0 -u "${events[0]}" && read -r -u "${events[0]}" line; do :; done
}

# Sets `snapshot` to every thread of the players with its state and its
# time run so far; fails when one is not asleep.
take_snapshot() {
  local pid task stat state sched
  snapshot=
  for pid in "${players[@]}"; do
    for task in /proc/"$pid"/task/*; do
      { read -r stat <"$task/stat" && read -r sched <"$task/schedstat"; } 2>/dev/null || return 1
      state=${stat##*) }
      [[ ${state:0:1} == S ]] || return 1
      snapshot+="${task##*/} $sched;"
    done
  done
}

# Both looks find every player asleep, none having run in between: at the
# moment between them nothing was under way.
all_asleep() {
  local first
  take_snapshot || return 1
  first=$snapshot
  take_snapshot && [[ $snapshot == "$first" ]]
}
