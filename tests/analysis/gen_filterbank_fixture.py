#!/usr/bin/env python3
"""Expected filter-bank levels for the fixed test signal of FilterBankFixtureTest.

Written from the equations of the filter bank alone (Butterworth prototype, pre-warping,
bilinear transform, expansion, response, set-up, per-frame cycle, levels), with plain
Python floats and the math module, so that the C++ code is checked against an
independent evaluation. Complex arithmetic is spelled out on (re, im) pairs.

Usage: python3 gen_filterbank_fixture.py
(prints the C++ initialisers of kFixture in FilterBankFixtureTest.cpp: per rate the level
offsets, envelope coefficients, stage-4 recursion coefficients and 14 frames of levels)
"""
import math

ORDER = 4
BANDS = 4
LOW_HZ = 250
HIGH_HZ = 4000
ENV_HZ = 30
SQRT2 = 1.4142135623730951


def cmul(a, b):
    return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])


def cdiv(a, b):
    d = b[0] * b[0] + b[1] * b[1]
    return ((a[0] * b[0] + a[1] * b[1]) / d, (a[1] * b[0] - a[0] * b[1]) / d)


def expand(roots):
    """Coefficients c[0..n] of prod (z - r), c[k] multiplying z^k."""
    n = len(roots)
    c = [(0.0, 0.0)] * (n + 1)
    c[0] = (-roots[0][0], -roots[0][1])
    c[1] = (1.0, 0.0)
    for m in range(2, n + 1):
        neg = (-roots[m - 1][0], -roots[m - 1][1])
        c[m] = c[m - 1]
        for j in range(m - 1, 0, -1):
            p = cmul(c[j], neg)
            c[j] = (p[0] + c[j - 1][0], p[1] + c[j - 1][1])
        c[0] = cmul(c[0], neg)
    return c


def design_lowpass(order, corner, rate):
    w = math.tan(math.pi * corner / rate)
    poles = []
    for k in range(1, order + 1):
        theta = (order + 2 * k - 1) * math.pi / (2 * order)
        p = (math.cos(theta) * w, math.sin(theta) * w)
        poles.append(cdiv((1.0 + p[0], p[1]), (1.0 - p[0], -p[1])))
    zeros = [(-1.0, 0.0)] * order
    zc = expand(zeros)
    pc = expand(poles)
    b = [zc[order - i][0] for i in range(order + 1)]
    a = [-pc[order - i][0] for i in range(order + 1)]
    a[0] = -a[0]
    return b, a


def response(b, a, f, rate):
    om = 2.0 * math.pi * f / rate
    num = [0.0, 0.0]
    den = [a[0], 0.0]
    for k in range(len(b)):
        c, s = math.cos(k * om), -math.sin(k * om)  # z^-k
        num[0] += b[k] * c
        num[1] += b[k] * s
        if k > 0:
            den[0] -= a[k] * c
            den[1] -= a[k] * s
    q = cdiv((num[0], num[1]), (den[0], den[1]))
    return math.hypot(q[0], q[1])


def setup(rate):
    rates = [rate // 32, rate // 16, rate // 8, rate // 4, rate]
    ratio = (HIGH_HZ / LOW_HZ) ** (1.0 / BANDS)
    corner = float(LOW_HZ)
    lp, hp, rec, glp, ghp = [], [], [], [], []
    for i in range(BANDS + 1):
        b, a = design_lowpass(ORDER, corner, float(rates[i]))
        h = [b[k] if k % 2 == 0 else -b[k] for k in range(ORDER + 1)]
        lp.append(b)
        hp.append(h)
        rec.append(a)
        glp.append(response(b, a, corner / SQRT2, float(rates[i])))
        ghp.append(response(h, a, corner * SQRT2, float(rates[i])))
        corner = corner * ratio
    env, off = [], []
    for i in range(BANDS):
        t = math.tan(math.pi * ENV_HZ / rates[i])
        env.append((1.0 - t) / (1.0 + t))
        g = (1.0 / t) * 0.25 * ghp[i]
        for k in range(i + 1, BANDS + 1):
            g *= glp[k]
        off.append(-20.0 * math.log10(g))
    return dict(rates=rates, lp=lp, hp=hp, rec=rec, env=env, off=off)


class Bank:
    def __init__(self, rate):
        self.s = setup(rate)
        self.w = [[0.0] * 4 for _ in range(BANDS + 1)]
        self.pos = [0] * (BANDS + 1)
        self.e = [0.0] * BANDS

    def step(self, st, x):
        """One direct-form-II step of stage st; returns (low-pass, high-pass) outputs."""
        a, bl, bh = self.s['rec'][st], self.s['lp'][st], self.s['hp'][st]
        w, p = self.w[st], self.pos[st]
        v = x
        for k in range(1, ORDER + 1):
            v += a[k] * w[(p + k - 1) % 4]
        yl = bl[0] * v
        yh = bh[0] * v
        for k in range(1, ORDER + 1):
            yl += bl[k] * w[(p + k - 1) % 4]
            yh += bh[k] * w[(p + k - 1) % 4]
        p = (p + ORDER - 1) % 4
        w[p] = v
        self.pos[st] = p
        return yl, yh

    def band(self, b, h):
        self.e[b] = self.s['env'][b] * self.e[b] + abs(h)

    def frame(self, samples):
        n = len(samples)
        i = 0
        c3 = c2 = c1 = 0
        while True:
            y4 = None
            for j in range(4):
                if i >= n:
                    return self.levels()
                yl, _ = self.step(4, float(samples[i]))
                i += 1
                if j == 3:
                    y4 = yl
            y3, h3 = self.step(3, y4)
            self.band(3, h3)
            if c3 == 0:
                c3 = 1
                continue
            c3 = 0
            if i >= n:
                return self.levels()
            y2, h2 = self.step(2, y3)
            self.band(2, h2)
            if c2 == 0:
                c2 = 1
                continue
            c2 = 0
            y1, h1 = self.step(1, y2)
            self.band(1, h1)
            if c1 == 0:
                c1 = 1
                continue
            c1 = 0
            _, h0 = self.step(0, y1)
            self.band(0, h0)

    def levels(self):
        out = []
        for b in range(BANDS):
            if self.e[b] <= 0.0:
                out.append(1)
                continue
            d = math.floor(20.0 * math.log10(self.e[b]) + self.s['off'][b])
            out.append(1 if d < 1 else (144 if d >= 145 else int(d)))
        return out


def test_signal(rate, frames):
    """Silence, LCG noise, a square wave of period 16 samples, silence again."""
    f = rate // 100
    seed = 12345
    out = []
    for n in range(frames * f):
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        frame = n // f
        if frame < 2 or frame >= frames - 3:
            x = 0
        elif frame < 6:
            x = ((seed >> 8) & 0xFFFFFF) - 0x800000  # 24-bit full-range noise
        elif frame < 9:
            x = 1000000 if (n % 16) < 8 else -1000000
        else:
            x = (((seed >> 16) & 0xFFFF) - 0x8000) * 4
        out.append(x)
    return out


def main():
    frames = 14
    for rate in (48000, 44100, 22050):
        s = setup(rate)
        bank = Bank(rate)
        sig = test_signal(rate, frames)
        f = rate // 100
        print('{%d,' % rate)
        print(' {%s},' % ', '.join('%.9f' % o for o in s['off']))
        print(' {%s},' % ', '.join('%.12f' % c for c in s['env']))
        print(' {%s},' % ', '.join('%.12f' % a for a in s['rec'][4]))
        print(' {')
        for k in range(frames):
            lv = bank.frame(sig[k * f:(k + 1) * f])
            print('    {%s},' % ', '.join('%3d' % v for v in lv))
        print('}},')


if __name__ == '__main__':
    main()
