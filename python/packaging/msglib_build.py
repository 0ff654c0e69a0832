"""The build backend (PEP 517) that pip uses for `pip install .` and
`pip wheel .`: CMake builds the Python module alone (no tests, no examples)
and this writes the wheel itself, a zip file with the package folder and its
metadata, so that the build needs nothing beyond Python and CMake: no
`wheel` package, which a fresh venv of Debian's Python lacks, and no package
index (pyproject.toml requires nothing, so pip's isolated build works offline
too).

The wheel's package folder msglib/ holds the module, the shared library it
links (libmsglib.so.N, found through the module's RUNPATH $ORIGIN), the type
stubs and py.typed; msglib-stubs/ holds the stubs again, for editors.

The CMake build folder is build/python-package in the checkout, reused by the
next build; the environment variable MSGLIB_PACKAGE_BUILD_DIR chooses
another, CMAKE_BUILD_PARALLEL_LEVEL how many jobs build it.
"""
import base64
import hashlib
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import zipfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
NAME = "msglib"
SUMMARY = "The message classes of the pricing service's dictionary, with JSON, pickling and type stubs"


def _version():
    with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(\s*msglib\s+VERSION\s+([0-9.]+)", f.read())
    if not found:
        raise RuntimeError("CMakeLists.txt gives no version of the project msglib")
    return found.group(1)


def _tag():
    """The wheel's tag: this interpreter, its ABI and platform."""
    interpreter = f"cp{sys.version_info.major}{sys.version_info.minor}"
    platform = re.sub(r"[^A-Za-z0-9]", "_", sysconfig.get_platform())
    return f"{interpreter}-{interpreter}-{platform}"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\nSummary: {SUMMARY}\n"
            "Requires-Python: >=3.8\nClassifier: Programming Language :: Python :: 3\n"
            "Classifier: Programming Language :: C++\nClassifier: Typing :: Typed\n")


def _wheel_file():
    return f"Wheel-Version: 1.0\nGenerator: msglib_build\nRoot-Is-Purelib: false\nTag: {_tag()}\n"


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _build_package():
    """Builds the module with CMake; the files of the package folder, as
    (path in the wheel, file on disk)."""
    build = os.environ.get("MSGLIB_PACKAGE_BUILD_DIR") or os.path.join(SOURCE, "build", "python-package")
    configure = ["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DMSGLIB_TESTS=OFF",
                 "-DMSGLIB_EXAMPLES=OFF", "-DMSGLIB_BENCHMARKS=OFF", "-DMSGLIB_PYTHON=ON",
                 "-DMSGLIB_PYTHON_PACKAGE=ON", f"-DPython_EXECUTABLE={sys.executable}"]
    if shutil.which("ninja") and not os.path.exists(os.path.join(build, "CMakeCache.txt")):
        configure += ["-G", "Ninja"]
    # pip shows a build's output only when it fails, or with -v.
    subprocess.run(configure, check=True, stdout=sys.stderr)
    subprocess.run(["cmake", "--build", build, "--target", "msglib_python"], check=True, stdout=sys.stderr)
    package = os.path.join(build, "python", NAME)
    files = []
    for name in sorted(os.listdir(package)):
        path = os.path.join(package, name)
        if os.path.isfile(path) and (name.endswith((".so", ".pyi", ".typed")) or ".so." in name):
            files.append((f"{NAME}/{name}", path))
    if not any(name.startswith(f"{NAME}/__init__.") and name.endswith(".so") for name, _ in files):
        raise RuntimeError(f"the build left no module in {package}")
    # The stubs again as a stub-only package, which editors' jedi finds.
    files.append((f"{NAME}-stubs/__init__.pyi", os.path.join(build, "python", f"{NAME}-stubs", "__init__.pyi")))
    return files


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}\n"


def _write_wheel(directory, files):
    wheel_name = f"{NAME}-{_version()}-{_tag()}.whl"
    dist_info = _dist_info()
    entries = []
    for name, path in files:
        with open(path, "rb") as f:
            entries.append((name, f.read(), 0o755 if name.endswith(".so") or ".so." in name else 0o644))
    entries.append((f"{dist_info}/METADATA", _metadata().encode(), 0o644))
    entries.append((f"{dist_info}/WHEEL", _wheel_file().encode(), 0o644))
    entries.append((f"{dist_info}/top_level.txt", f"{NAME}\n{NAME}-stubs\n".encode(), 0o644))
    record = "".join(_record_line(name, data) for name, data, _ in entries) + f"{dist_info}/RECORD,,\n"
    entries.append((f"{dist_info}/RECORD", record.encode(), 0o644))
    os.makedirs(directory, exist_ok=True)
    with zipfile.ZipFile(os.path.join(directory, wheel_name), "w", zipfile.ZIP_DEFLATED) as wheel:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(1980, 1, 1, 0, 0, 0))
            info.external_attr = (0o100000 | mode) << 16
            info.compress_type = zipfile.ZIP_DEFLATED
            wheel.writestr(info, data)
    return wheel_name


# PEP 517's hooks.

def get_requires_for_build_wheel(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    dist_info = os.path.join(metadata_directory, _dist_info())
    os.makedirs(dist_info, exist_ok=True)
    for name, text in (("METADATA", _metadata()), ("WHEEL", _wheel_file()), ("top_level.txt", f"{NAME}\n{NAME}-stubs\n")):
        with open(os.path.join(dist_info, name), "w", encoding="utf-8") as f:
            f.write(text)
    return _dist_info()


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _write_wheel(wheel_directory, _build_package())
