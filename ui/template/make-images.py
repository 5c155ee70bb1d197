#!/usr/bin/python3
"""Draws the plug-in's artwork into this folder: icon.png, banner.png, checkbox-checked.png.

Needs Pillow (Debian: python3-pil) and the Noto Sans font (fonts-noto-core).
Run it from anywhere; it writes beside itself.
"""

import os
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIRS = ["/usr/share/fonts/truetype/noto", "/usr/share/fonts/noto"]


def font(name, size):
    for folder in FONT_DIRS:
        path = os.path.join(folder, name)
        if os.path.exists(path):
            return ImageFont.truetype(path, size)
    raise SystemExit("font %s not found: install fonts-noto-core" % name)


def save(image, name):
    image.save(os.path.join(HERE, name), optimize=True)


def icon():
    """16 x 16 RGB: a red cut stone with a white facet on a black ground."""
    img = Image.new("RGB", (16, 16), (0, 0, 0))
    d = ImageDraw.Draw(img)
    d.polygon([(8, 1), (14, 6), (11, 14), (5, 14), (2, 6)], fill=(208, 32, 40))
    d.polygon([(8, 1), (10, 6), (6, 6)], fill=(255, 255, 255))
    d.line([(2, 6), (14, 6)], fill=(120, 10, 16))
    d.line([(6, 6), (8, 14)], fill=(120, 10, 16))
    d.line([(10, 6), (8, 14)], fill=(120, 10, 16))
    save(img, "icon.png")


def checkmark():
    """10 x 10 RGB: a dark check mark on the dialog's light grey."""
    img = Image.new("RGB", (10, 10), (0xF2, 0xF2, 0xF1))
    d = ImageDraw.Draw(img)
    d.line([(1, 5), (4, 8), (9, 1)], fill=(0x30, 0x30, 0x30), width=2)
    save(img, "checkbox-checked.png")


def banner():
    """292 x 128 RGBA: terraced quarry walls at dusk with the name over them."""
    w, h = 292, 128
    rng = random.Random(7)
    img = Image.new("RGBA", (w, h))
    d = ImageDraw.Draw(img)

    # Sky: dusk gradient.
    for y in range(h):
        t = y / h
        d.line([(0, y), (w, y)], fill=(int(40 + 150 * t), int(44 + 80 * t), int(70 + 30 * t), 255))

    # Terraced walls, far to near: each a jagged band, lighter at the top edge.
    benches = [(74, (112, 100, 92)), (88, (132, 116, 102)), (101, (150, 130, 110)), (114, (96, 84, 76))]
    for top, colour in benches:
        points = [(0, h)]
        x = 0
        while x <= w:
            points.append((x, top + rng.randint(-4, 4)))
            x += rng.randint(10, 22)
        points += [(w, top), (w, h)]
        d.polygon(points, fill=colour + (255,))
        lip = tuple(min(255, c + 40) for c in colour) + (255,)
        d.line(points[1:-2], fill=lip, width=2)
        # Vertical cracks in the face.
        for _ in range(14):
            cx = rng.randint(0, w)
            d.line([(cx, top + 4), (cx + rng.randint(-3, 3), top + 14)], fill=(60, 52, 48, 255))

    # A haul truck on the lowest bench.
    d.rectangle([200, 104, 226, 112], fill=(230, 180, 40, 255))
    d.rectangle([226, 107, 236, 114], fill=(210, 160, 30, 255))
    for cx in (206, 230):
        d.ellipse([cx - 4, 111, cx + 4, 119], fill=(24, 24, 24, 255))

    # Soft shadow under the name, then the name.
    title = font("NotoSans-Bold.ttf", 44)
    shadow = Image.new("RGBA", (w, h), (0, 0, 0, 0))
    ImageDraw.Draw(shadow).text((20, 12), "Quarry", font=title, fill=(0, 0, 0, 200))
    img = Image.alpha_composite(img, shadow.filter(ImageFilter.GaussianBlur(3)))
    d = ImageDraw.Draw(img)
    d.text((18, 10), "Quarry", font=title, fill=(0xF2, 0xF2, 0xF1, 255))
    d.text((178, 46), "YARA rule scanner", font=font("NotoSans-Regular.ttf", 12), fill=(0xFF, 0xF1, 0x76, 255))
    save(img, "banner.png")


if __name__ == "__main__":
    icon()
    checkmark()
    banner()
