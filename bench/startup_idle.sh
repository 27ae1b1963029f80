#!/usr/bin/env bash
# Measures the real player on the demo game under a virtual X display, once
# for each renderer: the time from exec to main and on to the first presented
# frame, the shared libraries loaded, the resident memory on the title and the CPU that
# each of the player's threads uses while the title waits for a key. Then the
# present benchmark on the same display (window and full screen, zoomed).
# Run by hand (CI does not): bench/startup_idle.sh [SECONDS]
#   SECONDS    how long the idle title is sampled (default 10)
#   RENDERERS  the presentation paths to compare (default "surface software
#              opengl": "surface" is the default path, straight into the
#              window's surface; any other is a name SDL_RENDER_DRIVER takes)
#   JOYSTICK   "virtual": the player finds a joystick connected (one of
#              SDL's virtual joysticks, plugged in by the preloaded shim)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-10}"
renderers="${RENDERERS:-surface software opengl}"
build="$here/build/release"

if [[ -z "${KIVO_UNDER_XVFB:-}" ]]; then
    command -v xvfb-run >/dev/null || { echo "startup_idle.sh: xvfb-run is needed" >&2; exit 1; }
    cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIVO_BUILD_TESTS=ON \
        -DKIVO_BUILD_BENCH=ON >/dev/null
    cmake --build "$build" -j"${KIVO_JOBS:-6}" --target kivo_player make_demo_game bench_present >/dev/null
    KIVO_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A preloaded shim that stamps the entry of main with the shared libraries
# loaded by then, and the first present, and counts the presents and the
# player's pumps of the window system's events.
cat >"$work/shim.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
static long long presents;
static long long now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}
static int count_object(struct dl_phdr_info* info, size_t size, void* count) {
    (void)size;
    if (info->dlpi_name && info->dlpi_name[0]) ++*(int*)count;
    return 0;
}
static int (*real_main)(int, char**, char**);
static int stamped_main(int argc, char** argv, char** envp) {
    int objects = 0;
    const long long now = now_ns();
    dl_iterate_phdr(count_object, &objects);
    const char* out = getenv("KIVO_SHIM_MAIN");
    FILE* f = out ? fopen(out, "w") : NULL;
    if (f) {
        fprintf(f, "%lld %d\n", now, objects);
        fclose(f);
    }
    return real_main(argc, argv, envp);
}
int __libc_start_main(int (*main)(int, char**, char**), int argc, char** argv, void (*init)(void),
                      void (*fini)(void), void (*rtld_fini)(void), void* stack_end) {
    int (*real)(int (*)(int, char**, char**), int, char**, void (*)(void), void (*)(void),
                void (*)(void), void*) = dlsym(RTLD_NEXT, "__libc_start_main");
    real_main = main;
    return real(stamped_main, argc, argv, init, fini, rtld_fini, stack_end);
}
static void presented(void) {
    ++presents;
    if (presents == 1 || presents % 60 == 0) {
        const char* out = getenv("KIVO_SHIM_OUT");
        FILE* f = out ? fopen(out, "a") : NULL;
        if (f) {
            fprintf(f, "%lld %lld\n", presents, now_ns());
            fclose(f);
        }
    }
}
void SDL_RenderPresent(void* renderer) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_RenderPresent");
    real(renderer);
    presented();
}
int SDL_UpdateWindowSurface(void* window) {
    static int (*real)(void*);
    if (!real) real = (int (*)(void*))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface");
    const int result = real(window);
    presented();
    return result;
}
int SDL_UpdateWindowSurfaceRects(void* window, const void* rects, int count) {
    static int (*real)(void*, const void*, int);
    if (!real) real = (int (*)(void*, const void*, int))dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects");
    const int result = real(window, rects, count);
    presented();
    return result;
}
/* The player's own asks of the window system for events, counted, the count
   written to KIVO_SHIM_PUMPS every 20 of them. */
void SDL_PumpEvents(void) {
    static void (*real)(void);
    static long long pumps;
    static int fd = -2;
    if (!real) real = (void (*)(void))dlsym(RTLD_NEXT, "SDL_PumpEvents");
    real();
    if (++pumps % 20 != 0) return;
    if (fd == -2) {
        const char* out = getenv("KIVO_SHIM_PUMPS");
        fd = out ? open(out, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }
    if (fd >= 0) {
        char line[32];
        const int n = snprintf(line, sizeof line, "%20lld\n", pumps);
        if (pwrite(fd, line, (size_t)n, 0) < 0) fd = -1;
    }
}
/* With KIVO_SHIM_VIRTUAL_JOYSTICK set, the first count of joysticks finds a
   virtual one plugged in (two axes, eight buttons, a hat). */
int SDL_NumJoysticks(void) {
    static int (*real)(void);
    static int attached;
    if (!real) real = (int (*)(void))dlsym(RTLD_NEXT, "SDL_NumJoysticks");
    if (!attached && getenv("KIVO_SHIM_VIRTUAL_JOYSTICK")) {
        int (*attach)(int, int, int, int) =
            (int (*)(int, int, int, int))dlsym(RTLD_NEXT, "SDL_JoystickAttachVirtual");
        attached = 1;
        if (attach) attach(1 /* a game controller */, 2, 8, 1);
    }
    return real();
}
EOF
cc -O2 -shared -fPIC -o "$work/shim.so" "$work/shim.c" -ldl

game="$work/demo"
"$build/tools/make_demo_game" "$game" >/dev/null
ln -sfn "$build/kivo_player" "$game/KIVO_RT"

# utime + stime of every thread, in clock ticks, and its context switches
# (each time it slept or was put aside): "tid name ticks switches" lines.
thread_ticks() {
    local pid=$1 task
    for task in /proc/"$pid"/task/*; do
        local stat name rest
        stat="$(cat "$task/stat" 2>/dev/null)" || continue
        name="${stat#*(}"; name="${name%)*}"
        rest="${stat##*) }"
        # Fields after the name: state is field 3, utime 14, stime 15.
        set -- $rest
        local switches
        switches="$(awk '/ctxt_switches/ {n += $2} END {print n + 0}' "$task/status" 2>/dev/null)"
        echo "${task##*/} ${name// /_} $((${12} + ${13})) ${switches:-0}"
    done
}

hz="$(getconf CLK_TCK)"
for renderer in $renderers; do
    echo "== renderer: $renderer"
    out="$work/presents-$renderer"
    : >"$out"
    start_ns="$(date +%s%N)"
    driver=(env)
    [[ "$renderer" == surface ]] && driver+=(-u SDL_RENDER_DRIVER) || driver+=(SDL_RENDER_DRIVER="$renderer")
    [[ "${JOYSTICK:-}" == virtual ]] && driver+=(KIVO_SHIM_VIRTUAL_JOYSTICK=1)
    "${driver[@]}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" KIVO_SHIM_OUT="$out" KIVO_SHIM_MAIN="$out.main" \
        KIVO_SHIM_PUMPS="$out.pumps" \
        LD_PRELOAD="$work/shim.so" "$game/KIVO_RT" NormalPlay ShowTitle Window 2>"$work/stderr-$renderer" &
    pid=$!
    for _ in $(seq 100); do [[ -s "$out" ]] && break; sleep 0.05; done
    if [[ ! -s "$out" ]]; then
        echo "no present; the player said:"; cat "$work/stderr-$renderer"
        kill "$pid" 2>/dev/null || true
        continue
    fi
    first_ns="$(head -1 "$out" | cut -d' ' -f2)"
    read -r main_ns before_main <"$out.main"
    echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
    awk -v s="$start_ns" -v m="$main_ns" -v f="$first_ns" 'BEGIN {
        printf "exec to main: %.1f ms\nmain to first present: %.1f ms\n", (m - s) / 1e6, (f - m) / 1e6 }'
    echo "exec to first present: $(((first_ns - start_ns) / 1000000)) ms"
    echo "shared libraries loaded before main: $before_main"
    echo "shared libraries mapped at the first present: $(grep -o '/[^ ]*\.so[^ ]*' /proc/"$pid"/maps | sort -u | wc -l)"
    # The logo, then the title: sample once the title stands still.
    sleep 8
    echo "shared libraries mapped on the title: $(grep -o '/[^ ]*\.so[^ ]*' /proc/"$pid"/maps | sort -u | wc -l)"
    before="$(thread_ticks "$pid")"
    presents_before="$(tail -1 "$out" | cut -d' ' -f1)"
    pumps_before="$(cat "$out.pumps" 2>/dev/null || echo 0)"
    sleep "$seconds"
    after="$(thread_ticks "$pid")"
    presents_after="$(tail -1 "$out" | cut -d' ' -f1)"
    pumps_after="$(cat "$out.pumps" 2>/dev/null || echo 0)"
    echo "resident memory on the title: $(awk '/VmRSS/ {print $2 / 1024 " MB"}' /proc/"$pid"/status)"
    echo "frames presented: $(((presents_after - presents_before) / seconds)) a second"
    echo "window system pumps: $(((pumps_after - pumps_before) / seconds)) a second"
    echo "CPU per thread on the idle title (% of one core over ${seconds} s; context switches a second):"
    total=0
    while read -r tid name ticks switches; do
        old="$(awk -v t="$tid" '$1 == t {print $3}' <<<"$before")"
        old_switches="$(awk -v t="$tid" '$1 == t {print $4}' <<<"$before")"
        used=$((ticks - ${old:-0}))
        total=$((total + used))
        awk -v n="$name" -v t="$tid" -v u="$used" -v hz="$hz" -v s="$seconds" \
            -v w="$((switches - ${old_switches:-0}))" \
            'BEGIN { printf "  %-16s %6d %6.2f%% %7.0f/s\n", n, t, 100 * u / hz / s, w / s }'
    done <<<"$after"
    awk -v u="$total" -v hz="$hz" -v s="$seconds" 'BEGIN { printf "  all threads            %6.2f%%\n", 100 * u / hz / s }'
    kill "$pid"
    wait "$pid" 2>/dev/null || true
done

for renderer in $renderers; do
    echo "== present benchmark on the X display, renderer: $renderer"
    driver=(env)
    [[ "$renderer" == surface ]] && driver+=(-u SDL_RENDER_DRIVER) || driver+=(SDL_RENDER_DRIVER="$renderer")
    driver+=(SDL_VIDEODRIVER=x11)
    "${driver[@]}" "$build/bench/bench_present" \
        --benchmark_min_time=0.5 2>&1 | grep -E '^BM_'
done
