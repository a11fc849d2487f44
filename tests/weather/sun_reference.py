#!/usr/bin/env python3
"""Reference sunrise and sunset times for SunModelTest.cpp.

Independent of the program's code: the NOAA solar calculator equations
(Meeus), iterated to convergence at the moment of the event itself (the
program takes two fixed passes from the start of the day), with the local
offset taken from the IANA zone at the instant of the event (zoneinfo).
Run once; the numbers printed were copied into the test table.
"""
import math
from datetime import datetime, timedelta, timezone
from zoneinfo import ZoneInfo

def rad(d): return math.radians(d)
def deg(r): return math.degrees(r)

def julian_day(y, m, d):
    if m <= 2:
        y -= 1; m += 12
    a = y // 100
    b = 2 - a + a // 4
    return math.floor(365.25 * (y + 4716)) + math.floor(30.6001 * (m + 1)) + d + b - 1524.5

def sun(t):
    l0 = (280.46646 + t * (36000.76983 + 0.0003032 * t)) % 360
    m = 357.52911 + t * (35999.05029 - 0.0001537 * t)
    e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t)
    c = (math.sin(rad(m)) * (1.914602 - t * (0.004817 + 0.000014 * t))
         + math.sin(rad(2 * m)) * (0.019993 - 0.000101 * t) + math.sin(rad(3 * m)) * 0.000289)
    omega = 125.04 - 1934.136 * t
    lam = l0 + c - 0.00569 - 0.00478 * math.sin(rad(omega))
    eps0 = 23 + (26 + (21.448 - t * (46.815 + t * (0.00059 - t * 0.001813))) / 60) / 60
    eps = eps0 + 0.00256 * math.cos(rad(omega))
    dec = deg(math.asin(math.sin(rad(eps)) * math.sin(rad(lam))))
    y = math.tan(rad(eps) / 2) ** 2
    eot = 4 * deg(y * math.sin(2 * rad(l0)) - 2 * e * math.sin(rad(m))
                  + 4 * e * y * math.sin(rad(m)) * math.cos(2 * rad(l0))
                  - 0.5 * y * y * math.sin(4 * rad(l0)) - 1.25 * e * e * math.sin(2 * rad(m)))
    return dec, eot

def event_utc_minutes(date, lat, lon_east, rising):
    jd0 = julian_day(date.year, date.month, date.day)
    minutes = 720.0 - 4 * lon_east
    for _ in range(50):
        dec, eot = sun((jd0 + minutes / 1440 - 2451545) / 36525)
        cosh = (math.cos(rad(90.833)) / (math.cos(rad(lat)) * math.cos(rad(dec)))
                - math.tan(rad(lat)) * math.tan(rad(dec)))
        ha = deg(math.acos(cosh))
        new = 720 - 4 * (lon_east + (ha if rising else -ha)) - eot
        if abs(new - minutes) < 1e-4:
            break
        minutes = new
    return minutes

PLACES = [
    ("London, spring-forward day", 51.5074, -0.1278, "Europe/London", (2026, 3, 29)),
    ("Sydney, daylight saving ends", -33.8688, 151.2093, "Australia/Sydney", (2026, 4, 5)),
    ("Reykjavik, midsummer", 64.1466, -21.9426, "Atlantic/Reykjavik", (2026, 6, 21)),
    ("New York, summer", 40.7128, -74.0060, "America/New_York", (2026, 7, 4)),
]

for name, lat, lon, zone, (y, m, d) in PLACES:
    for day in (0, 1):
        date = datetime(y, m, d) + timedelta(days=day)
        out = []
        for rising in (True, False):
            mins = event_utc_minutes(date, lat, lon, rising)
            instant = datetime(date.year, date.month, date.day, tzinfo=timezone.utc) + timedelta(minutes=mins)
            local = instant.astimezone(ZoneInfo(zone))
            out.append(f"utc {mins:9.2f} min  local {local:%Y-%m-%d %H:%M:%S %z}")
        print(f"{name} {date:%Y-%m-%d}: rise {out[0]} | set {out[1]}")

# Sun position (NOAA calculator: hour angle from true solar time, refraction
# after the calculator's piecewise formula) and clear-sky radiation
# (Ryan-Stolzenbach, transmittance 0.8, sea level) at fixed local moments.
def position(lat, lon, local):
    utc = local.astimezone(timezone.utc)
    jd = julian_day(utc.year, utc.month, utc.day) + (utc.hour + utc.minute / 60 + utc.second / 3600) / 24
    t = (jd - 2451545) / 36525
    dec, eot = sun(t)
    m = 357.52911 + t * (35999.05029 - 0.0001537 * t)
    e = 0.016708634 - t * (0.000042037 + 0.0000001267 * t)
    c = (math.sin(rad(m)) * (1.914602 - t * (0.004817 + 0.000014 * t))
         + math.sin(rad(2 * m)) * (0.019993 - 0.000101 * t) + math.sin(rad(3 * m)) * 0.000289)
    r = 1.000001018 * (1 - e * e) / (1 + e * math.cos(rad(m + c)))
    minutes_utc = utc.hour * 60 + utc.minute + utc.second / 60
    tst = (minutes_utc + eot + 4 * lon) % 1440
    ha = tst / 4 - 180
    cosz = (math.sin(rad(lat)) * math.sin(rad(dec))
            + math.cos(rad(lat)) * math.cos(rad(dec)) * math.cos(rad(ha)))
    z = deg(math.acos(max(-1, min(1, cosz))))
    az = (deg(math.atan2(math.sin(rad(ha)),
                         math.cos(rad(ha)) * math.sin(rad(lat)) - math.tan(rad(dec)) * math.cos(rad(lat)))) + 180) % 360
    a0 = 90 - z
    if a0 > 85:
        corr = 0
    else:
        te = math.tan(rad(a0))
        if a0 > 5:
            corr = 58.1 / te - 0.07 / te ** 3 + 0.000086 / te ** 5
        elif a0 > -0.575:
            corr = 1735 + a0 * (-518.2 + a0 * (103.4 + a0 * (-12.79 + a0 * 0.711)))
        else:
            corr = -20.774 / te
        corr /= 3600
    elev = a0 + corr
    s = math.sin(rad(elev))
    air_mass = 1 / (s + 0.15 * (elev + 3.885) ** -1.253)
    radiation = 1367 * s / (r * r) * 0.8 ** air_mass if elev > 0 else 0
    return az, r, elev, radiation

for name, lat, lon, zone, when in [
    ("London", 51.5074, -0.1278, "Europe/London", datetime(2026, 6, 21, 13, 0, 0)),
    ("Sydney", -33.8688, 151.2093, "Australia/Sydney", datetime(2026, 1, 15, 9, 30, 0)),
    ("Reykjavik", 64.1466, -21.9426, "Atlantic/Reykjavik", datetime(2026, 12, 1, 16, 0, 0)),
]:
    local = when.replace(tzinfo=ZoneInfo(zone))
    az, r, elev, radiation = position(lat, lon, local)
    print(f"{name} {local:%Y-%m-%d %H:%M %z}: azimuth {az:.4f} R {r:.6f} elevation {elev:.4f} clear-sky {radiation:.3f}")
