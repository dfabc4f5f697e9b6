"""qev-uart's bash and zsh completions, as the build made them beside the program: commands,
options, a setting's words, and for PORT the listed ports' paths and names and the profiles."""

import os
import shutil
import subprocess
import unittest

from e2e_case import E2ECase

# zsh's completion functions, stood in for by ones that print what they are given.
ZSH_STUBS = r"""
compadd() { if [[ $1 == -a ]]; then print -l -- ${(P)2}; else print -l -- "$@"; fi }
_describe() { print -l -- ${${(P)4}%%:*} }
_files() { print FILES }
"""


class Completion(E2ECase):
    def setUp(self):
        super().setUp()
        # The build writes the completions beside the program (under memcheck, beside the
        # program its wrapper runs).
        folder = os.path.dirname(os.path.realpath(os.environ.get("QEV_MEMCHECK_PROGRAM", self.program)))
        self.bash_file = os.path.join(folder, "qev-uart.bash")
        self.zsh_file = os.path.join(folder, "_qev-uart")
        self.environment(PATH=folder + os.pathsep + os.environ["PATH"])
        line = self.new_line()
        self.tree.add_usb_serial("ttyUSB0", line.device_path)
        self.tree.add_built_in("ttyS0", self.new_line().device_path)
        config = os.path.join(os.environ["XDG_CONFIG_HOME"], "qev-uart")
        os.makedirs(config)
        with open(os.path.join(config, "config"), "w") as f:
            f.write("[esp32]\nport = ttyUSB0\n\n [bench-2] \nport = ttyS0\n")

    def bash(self, words):
        """What bash's completion offers for the last of `words` (the line typed so far)."""
        script = ('source "$1"; COMP_WORDS=("${@:2}"); COMP_CWORD=$(($# - 2)); _qev_uart; '
                  'printf "%s\\n" "${COMPREPLY[@]}"')
        done = subprocess.run(["bash", "-c", script, "bash", self.bash_file] + words, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        return sorted(filter(None, done.stdout.split("\n")))

    def zsh(self, words):
        if shutil.which("zsh") is None:
            self.skipTest("zsh is not installed")
        script = ZSH_STUBS + 'words=("${@:2}"); CURRENT=$(($# - 1)); PREFIX=${words[-1]}; source "$1"'
        done = subprocess.run(["zsh", "-fc", script, "zsh", self.zsh_file] + words, capture_output=True, text=True)
        self.assertEqual(done.returncode, 0, done.stderr)
        # zsh's compadd filters by PREFIX itself; the stand-in does not.
        return sorted(w for w in done.stdout.split("\n") if w and w.startswith(words[-1]))

    CASES = [
        (["qev-uart", "te"], ["term"]),
        (["qev-uart", "recv", "--ti"], ["--timestamp"]),
        (["qev-uart", "send", "1", "x", "--parity", "e"], ["even"]),
        (["qev-uart", "send", ""], ["/dev/ttyS0", "/dev/ttyUSB0", "bench-2", "esp32", "ttyS0", "ttyUSB0"]),
        (["qev-uart", "term", "--baud", "9600", "tty"], ["ttyS0", "ttyUSB0"]),
        (["qev-uart", "send", "ttyUSB0", ""], []),  # TEXT is the user's
        (["qev-uart", "list", "--"], ["--help", "--json", "--verbose"]),
    ]

    def test_bash_and_zsh_offer_commands_options_ports_and_profiles(self):
        for shell in (self.bash, self.zsh):
            for words, offered in self.CASES:
                with self.subTest(shell=shell.__name__, words=words):
                    self.assertEqual(shell(words), offered)
        state = os.environ["XDG_STATE_HOME"]
        self.assertFalse(os.path.exists(os.path.join(state, "qev-uart", "listing")),
                         "a completion's listing is kept as the one the user saw")


if __name__ == "__main__":
    unittest.main()
