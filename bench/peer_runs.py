"""One side of a side-by-side benchmark (our tool or a peer) run in its own
process, and its "key value" lines read as numbers."""
import os
import subprocess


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
