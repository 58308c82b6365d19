"""Builds the package tarvix: the project's CMake build makes the extension, the plug-in and the
platform library, and they go into the package with the platform's data folder."""
import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

QUELLEN = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class CMakeBau(build_ext):
    """Configures and builds the CMake project, then copies what the package loads beside it."""

    def build_extension(self, ext):
        bau = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        paket = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        os.makedirs(bau, exist_ok=True)
        os.makedirs(paket, exist_ok=True)
        konfig = ["cmake", "-S", QUELLEN, "-B", bau, "-DCMAKE_BUILD_TYPE=Release", "-DTARVIX_PYTHON=ON",
                  f"-DPython3_EXECUTABLE={sys.executable}"]
        try:
            import pybind11
            konfig.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass  # CMake finds the one of pybind11-dev itself
        subprocess.check_call(konfig)
        subprocess.check_call(["cmake", "--build", bau, "-j", os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL", str(os.cpu_count() or 2)),
                               "--target", "_tarvix", "tarvix"])
        gebaut = os.path.join(bau, "python", "tarvix")
        modul = [n for n in os.listdir(gebaut) if n.startswith("_tarvix.") and n.endswith(".so")]
        shutil.copy2(os.path.join(gebaut, modul[0]), self.get_ext_fullpath(ext.name))
        bin_ordner = os.path.join(bau, "bin")
        for name in ("libtarvix.so", "libvemo.so"):
            shutil.copy2(os.path.join(bin_ordner, name), os.path.join(paket, name))
        ziel = os.path.join(paket, "data")
        shutil.rmtree(ziel, ignore_errors=True)
        shutil.copytree(os.path.join(bin_ordner, "data"), ziel)


setup(ext_modules=[Extension("tarvix._tarvix", sources=[])], cmdclass={"build_ext": CMakeBau})
