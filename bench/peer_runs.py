"""One side of a side-by-side benchmark (our tool or a peer) run in its own
process, and its "key value" lines read as numbers; the options every
side-by-side script takes (--threads, --cpus), the sides run in turn, and
the ratio printed as ours / peer."""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def parse(out):
    values = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        try:
            values[key] = float(value)
        except ValueError:
            pass
    return values


def add_options(parser, threads=1):
    """--threads T (both sides, OMP_NUM_THREADS) and --cpus LIST (both sides
    pinned to the same cores with taskset, e.g. 4-7)."""
    parser.add_argument("--threads", type=int, default=threads,
                        help="threads of each side (default %d)" % threads)
    parser.add_argument("--cpus", default=None, help="pin both sides to these cores (taskset -c LIST)")


def resolve(args):
    """Without --cpus, both sides are pinned to the first --threads cores
    this process may use: a side's helper threads then share the cores."""
    if not args.cpus:
        allowed = sorted(os.sched_getaffinity(0))
        args.cpus = ",".join(str(c) for c in allowed[:max(1, args.threads)])
    return args


def pin_self(args):
    """For a script that runs a peer in its own process: this process and
    every child pinned to args.cpus, with OMP_NUM_THREADS=args.threads (set
    before the peer's module is imported)."""
    os.sched_setaffinity(0, parse_cpus(args.cpus))
    os.environ["OMP_NUM_THREADS"] = str(args.threads)


def parse_cpus(text):
    cpus = set()
    for part in text.split(","):
        low, _, high = part.partition("-")
        cpus.update(range(int(low), int(high or low) + 1))
    return cpus


def pinned(cmd, cpus):
    return ["taskset", "-c", cpus, *cmd] if cpus else list(cmd)


def setting(args):
    """The line that states how the sides ran."""
    return "%d thread%s each side%s, load %.1f" % (args.threads, "" if args.threads == 1 else "s",
                                                  ", cores %s" % args.cpus if args.cpus else "",
                                                  os.getloadavg()[0])


def run(cmd, threads, env=None, timeout=None, cpus=None):
    """timeout (seconds): past it the side is killed and
    subprocess.TimeoutExpired raised."""
    env = dict(os.environ if env is None else env, OMP_NUM_THREADS=str(threads))
    return parse(subprocess.run(pinned(cmd, cpus), check=True, capture_output=True, text=True, env=env,
                                timeout=timeout).stdout)


def timed(cmd, threads, cpus=None, env=None):
    """Wall seconds of one run of cmd and what it printed; a failed run ends
    the script with the command, its status and what it printed."""
    env = dict(os.environ if env is None else env, OMP_NUM_THREADS=str(threads))
    start = time.perf_counter()
    done = subprocess.run(pinned(cmd, cpus), capture_output=True, text=True, env=env)
    seconds = time.perf_counter() - start
    if done.returncode != 0:
        sys.exit("%s failed with status %d: %s" % (" ".join(cmd), done.returncode,
                                                    (done.stderr or done.stdout).strip()))
    return seconds, done.stdout


def alternate(sides, runs):
    """sides: name -> function of no argument. Runs them in turn, runs
    times, the first side of each round moving on by one so that neither
    always follows the other; name -> list of results."""
    names = list(sides)
    results = {name: [] for name in names}
    for r in range(runs):
        for k in range(len(names)):
            name = names[(r + k) % len(names)]
            say("run %d: %s" % (r + 1, name))
            results[name].append(sides[name]())
    return results


def median(values):
    return statistics.median(values)


def ratio(ours, peer):
    """ours / peer, as every script prints it (below 1: ours is faster)."""
    return ours / peer if peer else float("inf")


def say(text):
    """A progress line on stderr, shown at once."""
    print(text, file=sys.stderr, flush=True)


def tool(build, name, *args, threads=None, cpus=None):
    """The "key value" lines of build/bench/NAME ARGS (with OMP_NUM_THREADS
    threads when given, pinned to cpus); a failed run ends the script with
    the command, its status and what it printed."""
    command = [os.path.join(build, "bench", name), *map(str, args)]
    env = dict(os.environ) if threads is None else dict(os.environ, OMP_NUM_THREADS=str(threads))
    done = subprocess.run(pinned(command, cpus), capture_output=True, text=True, env=env)
    if done.returncode != 0:
        sys.exit("%s failed with status %d: %s" % (" ".join(command), done.returncode,
                                                    (done.stderr or done.stdout).strip()))
    return parse(done.stdout)


def make_work(script, work):
    """work, or a new temporary folder when None, made when missing; a
    folder that cannot be made ends the script with the reason."""
    work = work or tempfile.mkdtemp()
    try:
        os.makedirs(work, exist_ok=True)
    except OSError as error:
        sys.exit("%s: cannot make the work folder %s: %s" % (script, work, error.strerror))
    return work
