# Sourced by the sitting scripts: reading the tool's name=value lines and taking medians.

# value NAME: the value of the first NAME=value line of standard input.
value() { sed -n "s/^$1=//p" | head -n 1; }

# median: the median of the numbers on standard input, one a line (the mean of the middle two
# for an even count).
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
