"""One side of a side-by-side benchmark (our tool or a peer) run in its own
process, and its "key value" lines read as numbers."""
import os
import subprocess
import sys
import tempfile


def parse(out):
    values = {}
    for line in out.splitlines():
        key, _, value = line.partition(" ")
        try:
            values[key] = float(value)
        except ValueError:
            pass
    return values


def run(cmd, threads, env=None, timeout=None):
    """timeout (seconds): past it the side is killed and
    subprocess.TimeoutExpired raised."""
    env = dict(os.environ if env is None else env, OMP_NUM_THREADS=str(threads))
    return parse(subprocess.run(cmd, check=True, capture_output=True, text=True, env=env, timeout=timeout).stdout)


def say(text):
    """A progress line on stderr, shown at once."""
    print(text, file=sys.stderr, flush=True)


def tool(build, name, *args):
    """The "key value" lines of build/bench/NAME ARGS; a failed run ends the
    script with the command, its status and what it printed."""
    command = [os.path.join(build, "bench", name), *map(str, args)]
    done = subprocess.run(command, capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit("%s failed with status %d: %s" % (" ".join(command), done.returncode,
                                                    (done.stderr or done.stdout).strip()))
    return parse(done.stdout)


def work_folder(script, argv, index):
    """argv[index], or a new temporary folder, made when missing; a folder
    that cannot be made ends the script with the reason."""
    work = argv[index] if len(argv) > index else tempfile.mkdtemp()
    try:
        os.makedirs(work, exist_ok=True)
    except OSError as error:
        sys.exit("%s: cannot make the work folder %s: %s" % (script, work, error.strerror))
    return work
