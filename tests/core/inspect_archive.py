#!/usr/bin/env python3
"""Reads a city list with Python's own plistlib (a standard property-list reader, independent of ours)
and prints, per archived object, its class name and its keys in file order, then each city's values."""
import plistlib
import sys

with open(sys.argv[1], "rb") as f:
    archive = plistlib.load(f)

objects = archive["$objects"]
print("archiver", archive["$archiver"], archive["$version"])


def deref(value):
    return objects[value.data] if isinstance(value, plistlib.UID) else value


def class_name(obj):
    return deref(obj["$class"])["$classname"]


citys = deref(archive["$top"]["Citys"])
print("top", class_name(citys), len(citys["NS.objects"]))
for ref in citys["NS.objects"]:
    city = deref(ref)
    print("class", class_name(city), ",".join(k for k in city if k != "$class"))
    weather = deref(city["CityWeather"])
    print("class", class_name(weather), ",".join(k for k in weather if k != "$class"))
    stamp = deref(weather["TimeStamp"])
    print("city", deref(city["CityName"]), deref(city["CityID"]), city["FirstTime"], city["IsLocation"],
          deref(weather["TempNow"]), class_name(stamp), repr(stamp["NS.time"]),
          "|".join(deref(d) for d in deref(weather["DateArray"])["NS.objects"]))
