#!/bin/sh
# quillbrine-daily.sh: the second launcher beside quillbrine.sh: today's daily voyage (by the
# UTC calendar), the same islands for everyone today.
exec "$(dirname "$0")/quillbrine.sh" --daily "$@"
