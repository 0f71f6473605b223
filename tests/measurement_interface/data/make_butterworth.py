#!/usr/bin/python3
"""Writes butterworth.txt: reference transfer functions for the filter-design tests.

Orders 1-3 and the pole-angle designs come from scipy.signal.butter (bilinear transform with
pre-warping, the same design). Order 4 uses the rounded prototype constants 2.613 and 3.414,
so its reference is that polynomial expanded here with numpy, plus scipy's exact design for a
looser check. Every line: kind order f fs, then b (z^-1 powers), then a, both with a[0] = 1.
"""
import numpy as np
from scipy import signal

CASES = [(100.0, 48000.0), (1000.0, 48000.0), (5000.0, 44100.0), (12000.0, 48000.0), (30.0, 96000.0)]


def fmt(v):
    return ' '.join('%.17g' % x for x in v)


def rounded_order4(f, fs, high):
    K = np.tan(np.pi * f / fs)
    d = [K**4 + 2.613 * K**3 + 3.414 * K**2 + 2.613 * K + 1,
         4 * K**4 + 5.226 * K**3 - 5.226 * K - 4,
         6 * K**4 - 6.828 * K**2 + 6,
         4 * K**4 - 5.226 * K**3 + 5.226 * K - 4,
         K**4 - 2.613 * K**3 + 3.414 * K**2 - 2.613 * K + 1]
    n = [1, -4, 6, -4, 1] if high else [K**4 * c for c in (1, 4, 6, 4, 1)]
    return np.array(n) / d[0], np.array(d) / d[0]


lines = []
for f, fs in CASES:
    for btype in ('lowpass', 'highpass'):
        kind = 'lp' if btype == 'lowpass' else 'hp'
        for order in (1, 2, 3):
            b, a = signal.butter(order, f, btype=btype, fs=fs)
            lines.append('bilinear-%s %d %g %g | %s | %s' % (kind, order, f, fs, fmt(b / a[0]), fmt(a / a[0])))
        b, a = rounded_order4(f, fs, btype == 'highpass')
        lines.append('rounded-%s 4 %g %g | %s | %s' % (kind, f, fs, fmt(b), fmt(a)))
        b, a = signal.butter(4, f, btype=btype, fs=fs)
        lines.append('exact-%s 4 %g %g | %s | %s' % (kind, f, fs, fmt(b / a[0]), fmt(a / a[0])))
        for order in range(1, 7):
            b, a = signal.butter(order, f, btype=btype, fs=fs)
            lines.append('pole-%s %d %g %g | %s | %s' % (kind, order, f, fs, fmt(b / a[0]), fmt(a / a[0])))

with open('butterworth.txt', 'w') as out:
    out.write('\n'.join(lines) + '\n')
