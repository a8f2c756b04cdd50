#!/usr/bin/env python3
"""How tools/scenes/render-scene runs POV-Ray: in an environment of its own,
and again only after POV-Ray's own start-up time-out, at most twice; and how
it caches the renders by what POV-Ray reads.

A fake povray on PATH fails its first N runs with a given text, records
the HOME and POVINI it saw and then succeeds; for the cache, another writes
its input, the file that includes and its options as the output image."""

import importlib.machinery
import importlib.util
import io
import os
import stat
import sys
import tempfile
import textwrap
import unittest
from contextlib import redirect_stderr

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "tools", "scenes", "render-scene")


def load_render_scene():
    loader = importlib.machinery.SourceFileLoader("render_scene", SCRIPT)
    spec = importlib.util.spec_from_loader("render_scene", loader)
    module = importlib.util.module_from_spec(spec)
    loader.exec_module(module)
    return module


FAKE = textwrap.dedent("""\
    #!/bin/sh
    n=$(cat "$FAKE_DIR/runs" 2>/dev/null || echo 0)
    echo $((n + 1)) > "$FAKE_DIR/runs"
    echo "$HOME $POVINI" > "$FAKE_DIR/env"
    if [ "$n" -lt "$FAKE_FAILURES" ]; then
      echo "$FAKE_MESSAGE"
      exit 1
    fi
    echo "POV-Ray finished"
    """)


class RunPovray(unittest.TestCase):
    def setUp(self):
        self.rs = load_render_scene()
        self.dir = tempfile.TemporaryDirectory()
        path = os.path.join(self.dir.name, "povray")
        with open(path, "w") as f:
            f.write(FAKE)
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        self.saved = dict(os.environ)
        os.environ["PATH"] = self.dir.name + os.pathsep + os.environ["PATH"]
        os.environ["FAKE_DIR"] = self.dir.name
        os.environ["HOME"] = "/nonexistent-user-home"
        os.environ["POVINI"] = "/nonexistent-user.ini"

    def tearDown(self):
        os.environ.clear()
        os.environ.update(self.saved)
        self.dir.cleanup()

    def render(self, failures, message):
        os.environ["FAKE_FAILURES"] = str(failures)
        os.environ["FAKE_MESSAGE"] = message
        log = io.StringIO()
        error = None
        with redirect_stderr(log):
            try:
                self.rs.run_povray(["povray", "+Iphoto_view_00.pov"], self.dir.name)
            except RuntimeError as e:
                error = str(e)
        with open(os.path.join(self.dir.name, "runs")) as f:
            runs = int(f.read())
        return runs, error, log.getvalue()

    def test_start_up_time_outs_are_run_again_at_most_twice(self):
        timeout = "Failed to initialize frontend: " + self.rs.POVRAY_STARTUP_TIMEOUT
        for failures, runs, fails, retries in [(0, 1, False, 0), (1, 2, False, 1), (2, 3, False, 2),
                                               (3, 3, True, 2)]:
            with self.subTest(failures=failures):
                if os.path.exists(os.path.join(self.dir.name, "runs")):
                    os.remove(os.path.join(self.dir.name, "runs"))
                got_runs, error, log = self.render(failures, timeout)
                self.assertEqual(got_runs, runs)
                self.assertEqual(error is not None, fails, error)
                self.assertEqual(log.count("running it again"), retries, log)
                if retries:
                    self.assertIn("photo_view_00", log)
                if fails:
                    self.assertIn(self.rs.POVRAY_STARTUP_TIMEOUT, error)

    def test_any_other_failure_fails_at_once(self):
        runs, error, log = self.render(1, "Parse Error: No matching } in 'object'")
        self.assertEqual(runs, 1)
        self.assertIn("Parse Error", error)
        self.assertEqual(log, "")

    def test_povray_reads_a_configuration_of_its_own(self):
        self.render(0, "")
        with open(os.path.join(self.dir.name, "env")) as f:
            home, ini = f.read().split()
        self.assertNotEqual(home, "/nonexistent-user-home")
        self.assertNotEqual(ini, "/nonexistent-user.ini")
        with open(os.path.join(home, ".povray", "3.7", "povray.conf")) as f:
            conf = f.read()
        self.assertIn("restricted", conf)
        self.assertIn("[Shellout Security]\nforbidden", conf)
        self.assertTrue(os.path.isfile(ini))


# Counts its renders and writes the output (+O) from the input (+I), the file
# it includes and the options.
RENDERING_FAKE = textwrap.dedent("""\
    #!/bin/sh
    case "$1" in --version) echo "POV-Ray 3.7.0.10.unofficial"; exit 0 ;; esac
    n=$(cat "$FAKE_DIR/runs" 2>/dev/null || echo 0)
    echo $((n + 1)) > "$FAKE_DIR/runs"
    for a in "$@"; do
      case "$a" in +I*) input="${a#+I}" ;; +O*) output="${a#+O}" ;; esac
    done
    { cat "$input" scene.inc; echo "$@"; } > "$output"
    """)


class RenderCache(unittest.TestCase):
    def setUp(self):
        self.rs = load_render_scene()
        self.dir = tempfile.TemporaryDirectory()
        fake = os.path.join(self.dir.name, "povray")
        with open(fake, "w") as f:
            f.write(RENDERING_FAKE)
        os.chmod(fake, os.stat(fake).st_mode | stat.S_IXUSR)
        self.saved = dict(os.environ)
        os.environ["PATH"] = self.dir.name + os.pathsep + os.environ["PATH"]
        os.environ["FAKE_DIR"] = self.dir.name
        self.cache = os.path.join(self.dir.name, "renders")
        self.rs.use_render_cache(self.cache)

    def tearDown(self):
        os.environ.clear()
        os.environ.update(self.saved)
        self.dir.cleanup()

    def runs(self):
        with open(os.path.join(self.dir.name, "runs")) as f:
            return int(f.read())

    def render(self, work, scene="sphere", camera="camera 1", options=("+W640",), library="/checkout/tools/scenes"):
        """Renders view.pov (the camera, then an include of scene.inc) in a
        new working folder; returns the POV-Ray runs it took and the image."""
        work = os.path.join(self.dir.name, work)
        os.makedirs(work)
        with open(os.path.join(work, "view.pov"), "w") as f:
            f.write(camera + '\n#include "scene.inc"\n')
        with open(os.path.join(work, "scene.inc"), "w") as f:
            f.write(scene + "\n")
        before = self.runs() if os.path.exists(os.path.join(self.dir.name, "runs")) else 0
        self.rs.render(["povray", "+Iview.pov", "+Oview.png"] + list(options) + ["+L" + library], work)
        with open(os.path.join(work, "view.png")) as f:
            return self.runs() - before, f.read()

    def test_a_render_runs_again_only_when_what_povray_reads_changed(self):
        runs, first = self.render("first")
        self.assertEqual(runs, 1)
        # The same description in another folder, from another checkout.
        runs, again = self.render("again", library="/another/checkout/tools/scenes")
        self.assertEqual((runs, again), (0, first))
        for change in [{"scene": "box"}, {"camera": "camera 2"}, {"options": ("+W320",)}]:
            with self.subTest(change=change):
                runs, image = self.render("changed-" + next(iter(change)), **change)
                self.assertEqual(runs, 1)
                self.assertNotEqual(image, first)
        # Only whole images are kept: nothing of a write is left beside them.
        self.assertEqual(len(os.listdir(self.cache)), 4)

    def test_a_cache_that_cannot_be_written_leaves_the_render_as_it_is(self):
        with open(self.cache, "w") as f:
            f.write("a file where the cache's folder would be\n")
        log = io.StringIO()
        with redirect_stderr(log):
            runs, image = self.render("first")
        self.assertEqual(runs, 1)
        self.assertIn("camera 1", image)
        self.assertIn("view.png is not cached", log.getvalue())

    def test_without_a_cache_every_render_runs(self):
        self.rs.use_render_cache(None)
        self.assertEqual(self.render("first")[0], 1)
        self.assertEqual(self.render("again")[0], 1)
        self.assertFalse(os.path.exists(self.cache))


if __name__ == "__main__":
    unittest.main()
