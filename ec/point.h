#pragma once
// Points of y^2 = x^3 - 3x + b in projective coordinates (X:Y:Z), x = X/Z,
// y = Y/Z, the point at infinity being (0:1:0). Addition and doubling use
// the complete formulas of Renes, Costello and Batina (2016, algorithms 4, 5
// and 6 for a = -3): one sequence of field operations gives the right sum
// for every pair of inputs, equal, opposite or infinite, so neither the
// constant-time nor the verifying code needs a special case.

#include "ec/curves.h"

namespace ec::detail {

template <typename C> struct CurveOps {
    static constexpr std::size_t N = C::N;
    using Fe = Limbs<N>;
    using F = ModOps<N, C::p>;
    using S = ModOps<N, C::n>;

    struct Point {
        Fe x, y, z;
    };
    struct Affine {
        Fe x, y;
    };

    static Point infinity() { return Point{Fe{}, F::one(), Fe{}}; }
    static Point from_affine(const Affine& a) { return Point{a.x, a.y, F::one()}; }

    // r = p + q for any two points; r may alias either.
    static void add(Point& r, const Point& p, const Point& q) {
        Fe t0, t1, t2, t3, t4, x3, y3, z3;
        F::mul(t0, p.x, q.x);
        F::mul(t1, p.y, q.y);
        F::mul(t2, p.z, q.z);
        F::add(t3, p.x, p.y);
        F::add(t4, q.x, q.y);
        F::mul(t3, t3, t4);
        F::add(t4, t0, t1);
        F::sub(t3, t3, t4);
        F::add(t4, p.y, p.z);
        F::add(x3, q.y, q.z);
        F::mul(t4, t4, x3);
        F::add(x3, t1, t2);
        F::sub(t4, t4, x3);
        F::add(x3, p.x, p.z);
        F::add(y3, q.x, q.z);
        F::mul(x3, x3, y3);
        F::add(y3, t0, t2);
        F::sub(y3, x3, y3);
        F::mul(z3, C::b, t2);
        F::sub(x3, y3, z3);
        F::add(z3, x3, x3);
        F::add(x3, x3, z3);
        F::sub(z3, t1, x3);
        F::add(x3, t1, x3);
        F::mul(y3, C::b, y3);
        F::add(t1, t2, t2);
        F::add(t2, t1, t2);
        F::sub(y3, y3, t2);
        F::sub(y3, y3, t0);
        F::add(t1, y3, y3);
        F::add(y3, t1, y3);
        F::add(t1, t0, t0);
        F::add(t0, t1, t0);
        F::sub(t0, t0, t2);
        F::mul(t1, t4, y3);
        F::mul(t2, t0, y3);
        F::mul(y3, x3, z3);
        F::add(y3, y3, t2);
        F::mul(x3, x3, t3);
        F::sub(x3, x3, t1);
        F::mul(z3, z3, t4);
        F::mul(t1, t3, t0);
        F::add(z3, z3, t1);
        r.x = x3;
        r.y = y3;
        r.z = z3;
    }

    // r = p + q for an affine q (never infinity); p may be anything.
    static void add_affine(Point& r, const Point& p, const Affine& q) {
        Fe t0, t1, t2, t3, t4, x3, y3, z3;
        F::mul(t0, p.x, q.x);
        F::mul(t1, p.y, q.y);
        F::add(t3, q.x, q.y);
        F::add(t4, p.x, p.y);
        F::mul(t3, t3, t4);
        F::add(t4, t0, t1);
        F::sub(t3, t3, t4);
        F::mul(t4, q.y, p.z);
        F::add(t4, t4, p.y);
        F::mul(y3, q.x, p.z);
        F::add(y3, y3, p.x);
        F::mul(z3, C::b, p.z);
        F::sub(x3, y3, z3);
        F::add(z3, x3, x3);
        F::add(x3, x3, z3);
        F::sub(z3, t1, x3);
        F::add(x3, t1, x3);
        F::mul(y3, C::b, y3);
        F::add(t1, p.z, p.z);
        F::add(t2, t1, p.z);
        F::sub(y3, y3, t2);
        F::sub(y3, y3, t0);
        F::add(t1, y3, y3);
        F::add(y3, t1, y3);
        F::add(t1, t0, t0);
        F::add(t0, t1, t0);
        F::sub(t0, t0, t2);
        F::mul(t1, t4, y3);
        F::mul(t2, t0, y3);
        F::mul(y3, x3, z3);
        F::add(y3, y3, t2);
        F::mul(x3, x3, t3);
        F::sub(x3, x3, t1);
        F::mul(z3, z3, t4);
        F::mul(t1, t3, t0);
        F::add(z3, z3, t1);
        r.x = x3;
        r.y = y3;
        r.z = z3;
    }

    // r = 2p; r may alias p.
    static void dbl(Point& r, const Point& p) {
        Fe t0, t1, t2, t3, x3, y3, z3;
        F::sqr(t0, p.x);
        F::sqr(t1, p.y);
        F::sqr(t2, p.z);
        F::mul(t3, p.x, p.y);
        F::add(t3, t3, t3);
        F::mul(z3, p.x, p.z);
        F::add(z3, z3, z3);
        F::mul(y3, C::b, t2);
        F::sub(y3, y3, z3);
        F::add(x3, y3, y3);
        F::add(y3, x3, y3);
        F::sub(x3, t1, y3);
        F::add(y3, t1, y3);
        F::mul(y3, x3, y3);
        F::mul(x3, x3, t3);
        F::add(t3, t2, t2);
        F::add(t2, t2, t3);
        F::mul(z3, C::b, z3);
        F::sub(z3, z3, t2);
        F::sub(z3, z3, t0);
        F::add(t3, z3, z3);
        F::add(z3, z3, t3);
        F::add(t3, t0, t0);
        F::add(t0, t3, t0);
        F::sub(t0, t0, t2);
        F::mul(t0, t0, z3);
        F::add(y3, y3, t0);
        F::mul(t0, p.y, p.z);
        F::add(t0, t0, t0);
        F::mul(z3, t0, z3);
        F::sub(x3, x3, z3);
        F::mul(z3, t0, t1);
        F::add(z3, z3, z3);
        F::add(z3, z3, z3);
        r.x = x3;
        r.y = y3;
        r.z = z3;
    }

    // The affine coordinates of p (Montgomery domain); p must not be infinity
    // (its zero Z would give x = y = 0).
    static Affine to_affine(const Point& p) {
        Fe zi;
        F::inv(zi, p.z);
        Affine a;
        F::mul(a.x, p.x, zi);
        F::mul(a.y, p.y, zi);
        return a;
    }

    // 1 when y^2 = x^3 - 3x + b (Montgomery-domain coordinates).
    static u64 on_curve(const Affine& a) {
        Fe lhs, rhs, t;
        F::sqr(lhs, a.y);
        F::sqr(rhs, a.x);
        F::mul(rhs, rhs, a.x);
        F::add(t, a.x, a.x);
        F::add(t, t, a.x);
        F::sub(rhs, rhs, t);
        F::add(rhs, rhs, C::b);
        return equal<N>(lhs.v, rhs.v);
    }

    // Jacobian coordinates (x = X/Z^2, y = Y/Z^3, infinity: Z = 0) for the
    // verifier, whose inputs are public: doubling is cheaper there than any
    // complete formula, and the exceptional cases of addition are caught by
    // plain branches.
    static bool is_infinity(const Point& p) { return is_zero<N>(p.z.v) != 0; }

    // With g = (2Y)^2 = 4 Y^2 and b = X g: alpha = 3 (X - Z^2)(X + Z^2),
    // X' = alpha^2 - 2b, Y' = alpha (b - X') - g^2 / 2, Z' = 2Y Z; the
    // factors 4 and 8 of the usual form come out of the squares for free.
    static void jdbl(Point& r, const Point& p) {
        Fe delta, y2, g, b, alpha, t, u;
        F::sqr(delta, p.z);
        F::add(y2, p.y, p.y);
        F::sqr(g, y2);
        F::mul(b, p.x, g);
        F::sub(t, p.x, delta);
        F::add(u, p.x, delta);
        F::mul(alpha, t, u);
        F::add(t, alpha, alpha);
        F::add(alpha, t, alpha);
        F::mul(r.z, y2, p.z);
        F::sqr(t, alpha);
        F::add(u, b, b);
        F::sub(r.x, t, u);
        F::sub(t, b, r.x);
        F::mul(t, alpha, t);
        F::sqr(g, g);
        F::half(g, g);
        F::sub(r.y, t, g);
    }

    static void jadd(Point& r, const Point& p, const Point& q) {
        Fe zz, zzz;
        F::sqr(zz, q.z);
        F::mul(zzz, zz, q.z);
        jadd_zz(r, p, q, zz, zzz);
    }

    // jadd with q's Z^2 and Z^3 given (qzz, qzzz): a point added many times
    // has them computed once.
    static void jadd_zz(Point& r, const Point& p, const Point& q, const Fe& qzz, const Fe& qzzz) {
        if (is_infinity(p)) {
            r = q;
            return;
        }
        if (is_infinity(q)) {
            r = p;
            return;
        }
        Fe z1z1, u1, u2, s1, s2, h, i, j, rr, v, t;
        F::sqr(z1z1, p.z);
        F::mul(u1, p.x, qzz);
        F::mul(u2, q.x, z1z1);
        F::mul(s1, p.y, qzzz);
        F::mul(s2, q.y, p.z);
        F::mul(s2, s2, z1z1);
        F::sub(h, u2, u1);
        F::sub(rr, s2, s1);
        if (is_zero<N>(h.v) != 0) {
            if (is_zero<N>(rr.v) != 0) {
                jdbl(r, p);
            } else {
                r = infinity();
            }
            return;
        }
        F::add(rr, rr, rr);
        F::add(i, h, h);
        F::sqr(i, i);
        F::mul(j, h, i);
        F::mul(v, u1, i);
        F::add(t, p.z, q.z);
        F::sqr(t, t);
        F::sub(t, t, z1z1);
        F::sub(t, t, qzz);
        F::mul(r.z, t, h);
        F::sqr(t, rr);
        F::sub(t, t, j);
        F::sub(t, t, v);
        F::sub(r.x, t, v);
        F::sub(t, v, r.x);
        F::mul(t, rr, t);
        F::mul(s1, s1, j);
        F::add(s1, s1, s1);
        F::sub(r.y, t, s1);
    }

    static void jadd_affine(Point& r, const Point& p, const Affine& q) {
        if (is_infinity(p)) {
            r = Point{q.x, q.y, F::one()};
            return;
        }
        Fe z1z1, u2, s2, h, hh, i, j, rr, v, t;
        F::sqr(z1z1, p.z);
        F::mul(u2, q.x, z1z1);
        F::mul(s2, q.y, p.z);
        F::mul(s2, s2, z1z1);
        F::sub(h, u2, p.x);
        F::sub(rr, s2, p.y);
        if (is_zero<N>(h.v) != 0) {
            if (is_zero<N>(rr.v) != 0) {
                jdbl(r, p);
            } else {
                r = infinity();
            }
            return;
        }
        F::add(rr, rr, rr);
        F::sqr(hh, h);
        F::add(i, hh, hh);
        F::add(i, i, i);
        F::mul(j, h, i);
        F::mul(v, p.x, i);
        F::add(t, p.z, h);
        F::sqr(t, t);
        F::sub(t, t, z1z1);
        F::sub(r.z, t, hh);
        F::sqr(t, rr);
        F::sub(t, t, j);
        F::sub(t, t, v);
        Fe x3;
        F::sub(x3, t, v);
        F::sub(t, v, x3);
        F::mul(t, rr, t);
        F::mul(v, p.y, j);
        F::add(v, v, v);
        F::sub(r.y, t, v);
        r.x = x3;
    }

    static void select(Point& r, u64 mask, const Point& a, const Point& b) {
        select_n<N>(r.x.v, mask, a.x.v, b.x.v);
        select_n<N>(r.y.v, mask, a.y.v, b.y.v);
        select_n<N>(r.z.v, mask, a.z.v, b.z.v);
    }

    static Affine generator() { return Affine{C::gx, C::gy}; }
};

} // namespace ec::detail
