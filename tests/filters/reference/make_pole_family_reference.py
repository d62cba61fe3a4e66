#!/usr/bin/python3
"""Writes PoleFamilyReference.h: magnitude responses of Chebyshev I and II, elliptic and
Bessel designs computed with scipy.signal (cheby1, cheby2, ellip, bessel with norm='delay',
sosfreqz), embedded in the filter tests. scipy's elliptic designs take the stop-band
attenuation; it is found here from the order, the ripple and the transition width by the
degree equation. The Bessel low shelf, which scipy lacks, is built from numpy's roots of the
reverse Bessel polynomials and scipy's bilinear transform.

Run with Debian's python3 (packages python3-scipy and python3-numpy) from this folder:
    /usr/bin/python3 make_pole_family_reference.py > ../PoleFamilyReference.h
"""

import math
import sys

import numpy as np
from scipy import signal, special

LOW, HIGH, BAND_PASS, BAND_STOP, LOW_SHELF = range(5)
BTYPE = {LOW: "lowpass", HIGH: "highpass", BAND_PASS: "bandpass", BAND_STOP: "bandstop"}
KIND_NAME = {LOW: "low", HIGH: "high", BAND_PASS: "bandPass", BAND_STOP: "bandStop", LOW_SHELF: "lowShelf"}


def elliptic_stop_db(order, ripple_db, width):
    """Stop-band attenuation of the elliptic design whose stop edge lies at
    xi = 5 e^(width - 1) + 1 times the pass-band edge (degree equation through the nome)."""
    xi = 5.0 * math.exp(width - 1.0) + 1.0
    m = (1.0 / xi) ** 2
    q = math.exp(-math.pi * special.ellipk(1.0 - m) / special.ellipk(m))
    q1 = q ** order
    # Modulus from the nome: k = 4 sqrt(q) prod((1 + q^2m) / (1 + q^(2m-1)))^4
    prod = 1.0
    for j in range(1, 200):
        prod *= ((1.0 + q1 ** (2 * j)) / (1.0 + q1 ** (2 * j - 1))) ** 4
    k1 = 4.0 * math.sqrt(q1) * prod
    eps2 = 10.0 ** (ripple_db / 10.0) - 1.0
    return 10.0 * math.log10(1.0 + eps2 / (k1 * k1))


def edges(kind, fs, fc, bw):
    if kind in (BAND_PASS, BAND_STOP):
        return [fc - bw / 2.0, fc + bw / 2.0]
    return fc


def design(family, kind, order, fs, fc, bw, ripple, stop, width):
    wn = edges(kind, fs, fc, bw)
    if family == "chebyshevI":
        return signal.cheby1(order, ripple, wn, BTYPE[kind], output="sos", fs=fs)
    if family == "chebyshevII":
        return signal.cheby2(order, stop, wn, BTYPE[kind], output="sos", fs=fs)
    if family == "elliptic":
        rs = elliptic_stop_db(order, ripple, width)
        return signal.ellip(order, ripple, rs, wn, BTYPE[kind], output="sos", fs=fs)
    if family == "bessel" and kind != LOW_SHELF:
        return signal.bessel(order, wn, BTYPE[kind], output="sos", norm="delay", fs=fs)
    if family == "bessel":
        return bessel_low_shelf(order, fs, fc, gain_db=bw)
    raise ValueError(family)


def reverse_bessel(order):
    return [math.factorial(2 * order - k) / (2 ** (order - k) * math.factorial(k) * math.factorial(order - k))
            for k in range(order + 1)]


def bessel_low_shelf(order, fs, fc, gain_db):
    """H(s) = (B(s) + (g - 1) B(0)) / B(s): gain g at zero frequency, 1 towards infinity."""
    b = reverse_bessel(order)
    n = list(b)
    n[0] *= 10.0 ** (gain_db / 20.0)
    poles = np.roots(b[::-1])
    zeros = np.roots(n[::-1])
    warped = 2.0 * fs * math.tan(math.pi * fc / fs)
    z, p, k = signal.lp2lp_zpk(zeros, poles, 1.0, wo=warped)
    z, p, k = signal.bilinear_zpk(z, p, k, fs=fs)
    return signal.zpk2sos(z, p, k)


def frequencies(kind, fs, fc, bw):
    points = {0.0, 0.5 * fs}
    for x in np.geomspace(0.0004, 0.4996, 14):
        points.add(float(x) * fs)
    if kind in (BAND_PASS, BAND_STOP):
        lo, hi = fc - bw / 2.0, fc + bw / 2.0
        points.update([lo, hi, math.sqrt(lo * hi), lo * 0.7, hi * 1.3])
    else:
        points.update([fc, fc * 0.5, fc * 0.9, fc * 1.1, fc * 2.0])
    return sorted(p for p in points if 0.0 <= p <= 0.5 * fs)


def cases():
    fs_fc = [(44100.0, 1000.0), (96000.0, 12000.0)]
    bands = [(44100.0, 2000.0, 1720.0), (48000.0, 6000.0, 3000.0)]
    for kind in (LOW, HIGH):
        for order in (1, 2, 3, 4, 5, 8, 13):
            for fs, fc in fs_fc:
                for ripple in (0.001, 0.5, 12.0):
                    yield ("chebyshevI", kind, order, fs, fc, 0.0, ripple, 0.0, 0.0)
                for stop in (3.0, 48.0, 60.0):
                    yield ("chebyshevII", kind, order, fs, fc, 0.0, 0.0, stop, 0.0)
                yield ("bessel", kind, order, fs, fc, 0.0, 0.0, 0.0, 0.0)
        for order in (1, 2, 3, 4, 5, 7, 9):
            for fs, fc in fs_fc:
                for ripple, width in ((0.01, 0.0), (1.0, -2.0), (0.1, 2.0)):
                    yield ("elliptic", kind, order, fs, fc, 0.0, ripple, 0.0, width)
    for kind in (BAND_PASS, BAND_STOP):
        for order in (1, 2, 3, 4, 7):
            for fs, fc, bw in bands:
                yield ("chebyshevI", kind, order, fs, fc, bw, 0.5, 0.0, 0.0)
                yield ("chebyshevII", kind, order, fs, fc, bw, 0.0, 48.0, 0.0)
                yield ("bessel", kind, order, fs, fc, bw, 0.0, 0.0, 0.0)
                if order <= 5:
                    yield ("elliptic", kind, order, fs, fc, bw, 0.1, 0.0, 0.0)
    for order in (1, 2, 3, 5, 8):
        for gain in (-12.0, 6.0):
            yield ("bessel", LOW_SHELF, order, 44100.0, 500.0, gain, 0.0, 0.0, 0.0)
    for order in (16, 20, 25):
        yield ("bessel", LOW, order, 44100.0, 1000.0, 0.0, 0.0, 0.0, 0.0)


MAX_POINTS = 24


def main():
    out = sys.stdout
    out.write("#pragma once\n\n")
    out.write("// Generated by reference/make_pole_family_reference.py (scipy %s).\n"
              % __import__("scipy").__version__)
    out.write("// Do not edit: run the script again.\n\n")
    out.write("namespace PoleFamilyReference\n{\n")
    out.write("enum Family { chebyshevI, chebyshevII, elliptic, bessel };\n")
    out.write("enum Shape { low, high, bandPass, bandStop, lowShelf };\n\n")
    out.write("struct Point\n{\n    double at, db; // frequency / sample rate, magnitude (-1000 for a null)\n};\n\n")
    out.write("/** bandwidth holds the gain in dB for the low shelf. */\n")
    out.write("struct Case\n{\n    Family family;\n    Shape shape;\n    int order;\n"
              "    double sampleRate, frequency, bandwidth, ripple, stop, width;\n"
              "    int numPoints;\n    Point points[%d];\n};\n\n" % MAX_POINTS)
    out.write("inline constexpr Case cases[] = {\n")
    for family, kind, order, fs, fc, bw, ripple, stop, width in cases():
        sos = design(family, kind, order, fs, fc, bw, ripple, stop, width)
        freqs = frequencies(kind, fs, fc, bw)
        assert len(freqs) <= MAX_POINTS
        _, h = signal.sosfreqz(sos, worN=np.array(freqs), fs=fs)
        with np.errstate(divide="ignore"):
            db = 20.0 * np.log10(np.abs(h))
        pts = ", ".join("{ %.17g, %.17g }" % (f / fs, d if np.isfinite(d) and d > -1000.0 else -1000.0)
                        for f, d in zip(freqs, db))
        out.write("    { %s, %s, %d, %.17g, %.17g, %.17g, %.17g, %.17g, %.17g, %d, { %s } },\n"
                  % (family, KIND_NAME[kind], order, fs, fc, bw, ripple, stop, width, len(freqs), pts))
    out.write("};\n} // namespace PoleFamilyReference\n")


if __name__ == "__main__":
    main()
