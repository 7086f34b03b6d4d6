"""The headless environment of scripts/headless.env, for the Python scripts."""
import os

_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "headless.env")


def variables():
    """KEY -> VALUE of scripts/headless.env."""
    out = {}
    with open(_FILE) as f:
        for line in f:
            line = line.strip()
            if line and not line.startswith("#"):
                key, _, value = line.partition("=")
                out[key] = value
    return out


def environment(windowed=False):
    """A copy of this process's environment with the headless variables set; `windowed` keeps
    the display (every variable but the video driver)."""
    env = dict(os.environ)
    env.update(variables())
    if windowed:
        env.pop("SDL_VIDEODRIVER", None)
    return env
