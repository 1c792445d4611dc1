# Sums up, from a CTest LastTest.log, why each failed test failed: its
# GoogleTest failure messages, or else the end of its output. CI shows only
# the end of a log, where this goes.
BEGIN { most = 40; tail = 15 }
/^[0-9]+\/[0-9]+ Testing: / { name = substr($0, index($0, ": ") + 2); count = 0; failures = 0; following = 0; inside = 0; next }
/^Output:$/ { inside = 1; next }
/^<end of output>$/ { inside = 0; next }
inside && !/^-+$/ {
  lines[count++] = $0
  if ($0 ~ /: Failure$/) following = 6
  if (following > 0 && failures < most) { found[failures++] = $0; following-- }
  next
}
/^Test Failed/ {
  print "---- " name
  if (failures > 0) {
    for (i = 0; i < failures; i++) print found[i]
  } else {
    for (i = count > tail ? count - tail : 0; i < count; i++) print lines[i]
  }
}
