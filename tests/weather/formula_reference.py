#!/usr/bin/env python3
"""Reference values for WeatherFormulasTest.cpp, computed from the published
definitions (not from the program's code):
  wind chill  - Environment Canada / NWS 2001 index, T in C, V in km/h
  heat index  - NWS Rothfusz regression, in F, humidity floored at 3 %
  dew point   - Magnus-Tetens form with a = 7.5, b = 237.7, written in log10
  RH          - ratio of the Magnus-Tetens saturation pressures
  vapour pressure, apparent temperatures - Bureau of Meteorology (Steadman)
  humidex     - H = T + 0.5555 (e - 10)
  cloud base  - 1000 ft per 4.5 F of dew-point spread
Run once; the printed numbers were copied into the test tables.
"""
import math

def wind_chill(t, v):
    w = 13.12 + 0.6215 * t - 11.37 * v ** 0.16 + 0.3965 * t * v ** 0.16
    return min(w, t)

def heat_index(t, rh):
    rh = max(rh, 3)
    if t < 80:
        return t
    hi = (-42.379 + 2.04901523 * t + 10.14333127 * rh - .22475541 * t * rh - .00683783 * t * t
          - .05481717 * rh * rh + .00122874 * t * t * rh + .00085282 * t * rh * rh - .00000199 * t * t * rh * rh)
    return max(hi, t)

def dew_point(rh, t):
    x = math.log10(rh / 100) + 7.5 * t / (237.7 + t)   # log10(e / 6.11)
    return 237.7 * x / (7.5 - x)

def rh_from_dew(t, td):
    return 100 * 10 ** (7.5 * td / (237.7 + td) - 7.5 * t / (237.7 + t))

def vapour(t, rh):
    return rh / 100 * 6.105 * math.exp(17.27 * t / (237.7 + t))

def at_aus(t, v, rh):
    return t + 0.33 * vapour(t, rh) - 0.70 * v / 3.6 - 4.00

def at_us(t, v, rh):
    return 1.04 * t + 0.2 * vapour(t, rh) - 0.65 * v / 3.6 - 2.7

def humidex(t, rh):
    return t + 0.5555 * (vapour(t, rh) - 10)

def cloud_base(t, td):
    return max(0, (t - td) / 4.5 * 1000)

print("wind chill", [(t, v, round(wind_chill(t, v), 6)) for t, v in [(-10, 20), (0, 30), (-20, 50), (40, 0), (5, 0), (10, 5)]])
print("heat index", [(t, rh, round(heat_index(t, rh), 6)) for t, rh in [(90, 50), (100, 40), (85, 80), (79.9, 90), (90, 3), (80, 3)]])
print("dew point", [(rh, t, round(dew_point(rh, t), 6)) for rh, t in [(50, 20), (90, 0), (80, -10), (100, 25), (10, 35)]])
print("rh", [(t, td, round(rh_from_dew(t, td), 6)) for t, td in [(20, 10), (25, 25), (10, 12)]])
print("vapour", [(t, rh, round(vapour(t, rh), 6)) for t, rh in [(20, 50), (35, 80)]])
print("AT aus", [(t, v, rh, round(at_aus(t, v, rh), 6)) for t, v, rh in [(30, 10, 50), (10, 36, 80), (35, 0, 20)]])
print("AT us", [(t, v, rh, round(at_us(t, v, rh), 6)) for t, v, rh in [(30, 10, 50), (10, 36, 80), (35, 0, 20)]])
print("humidex", [(t, rh, round(humidex(t, rh), 6)) for t, rh in [(30, 70), (25, 50), (40, 30)]])
print("cloud base", [(t, td, round(cloud_base(t, td), 6)) for t, td in [(70, 61), (60, 65), (80, 50)]])
