# SPDX-License-Identifier: MIT OR Apache-2.0
# The report of the start-up benchmarks (bench-startup.sh, bench-wine.sh) on
# their lines "ROUND NAME MS THREADS PSS_KIB PRIVATE_DIRTY_KIB": per program
# the medians and the range of the times, then SUBJECT against BASE over the
# rounds in which both started, with the goals MS_GOAL (a ratio) and PD_GOAL
# (MiB). Variables: names (in the order shown), subject, base, against (the
# line's wording), ms_goal, pd_goal.
function median(a, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j - 1] > a[j]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
NF == 6 {
    k = $2; n = ++count[k]
    ms[k, n] = $3; th[k, n] = $4; pss[k, n] = $5; pd[k, n] = $6
    if (!(k in low) || $3 < low[k]) low[k] = $3
    if ($3 > high[k]) high[k] = $3
    round[$1, k] = $3; roundPd[$1, k] = $6
}
END {
    programs = split(names, order, " ")
    printf "  %-13s %9s %15s %8s %9s %14s\n", "program", "ms median", "ms range", "threads", "Pss MiB", "private dirty"
    for (o = 1; o <= programs; o++) {
        k = order[o]
        for (i = 1; i <= count[k]; i++) { a[i] = ms[k, i]; b[i] = th[k, i]; c[i] = pss[k, i]; d[i] = pd[k, i] }
        printf "  %-13s %9.1f %7.1f-%-7.1f %8d %9.1f %10.1f MiB\n", k, median(a, count[k]), low[k], high[k],
            median(b, count[k]), median(c, count[k]) / 1024, median(d, count[k]) / 1024
    }
    n = 0
    for (key in round) {
        split(key, part, SUBSEP)
        if (part[2] == subject && ((part[1], base) in round)) {
            q[++n] = round[key] / round[part[1], base]
            e[n] = (roundPd[key] - roundPd[part[1], base]) / 1024
        }
    }
    printf "  %s, median over the rounds: time ratio %.2f (goal at most %.2f),", against, median(q, n), ms_goal
    printf " private dirty %+.2f MiB (goal at most +%s)\n", median(e, n), pd_goal
}
