#!/usr/bin/python3
"""Runs the TensorFlow Lite selfie segmentation model with NumPy, kernel by kernel as TensorFlow
Lite defines them, to check the converted model against.

Usage: reference.py MODEL.tflite IN.f32 OUT.f32
IN holds one or more 256x256 RGB pictures as float32 in [0, 1] (NHWC); OUT receives one 256x256
float32 mask per picture.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tflite_reader  # noqa: E402
from convert import PADDING_SAME, same_pads  # noqa: E402


def pad(x, options, kernel, stride, dilation):
    if options.scalar(0, "b") != PADDING_SAME:
        return x
    top, bottom = same_pads(x.shape[1], kernel[0], stride[0], dilation[0])
    left, right = same_pads(x.shape[2], kernel[1], stride[1], dilation[1])
    return np.pad(x, ((0, 0), (top, bottom), (left, right), (0, 0)))


def out_size(size, kernel, stride, dilation):
    return (size - (kernel - 1) * dilation - 1) // stride + 1


def conv(x, w, b, options, depthwise):
    o = options
    stride = (o.scalar(2, "i", 1), o.scalar(1, "i", 1))
    dil = (o.scalar(6, "i", 1), o.scalar(5, "i", 1)) if depthwise else (o.scalar(5, "i", 1), o.scalar(4, "i", 1))
    kh, kw = w.shape[1], w.shape[2]
    xp = pad(x, o, (kh, kw), stride, dil)
    oh = out_size(xp.shape[1], kh, stride[0], dil[0])
    ow = out_size(xp.shape[2], kw, stride[1], dil[1])
    channels = w.shape[3] if depthwise else w.shape[0]
    out = np.zeros((x.shape[0], oh, ow, channels), dtype=np.float32)
    for i in range(kh):
        for j in range(kw):
            y0, x0 = i * dil[0], j * dil[1]
            patch = xp[:, y0 : y0 + stride[0] * (oh - 1) + 1 : stride[0], x0 : x0 + stride[1] * (ow - 1) + 1 : stride[1], :]
            if depthwise:
                out += patch * w[0, i, j, :]
            else:
                out += patch @ w[:, i, j, :].T
    return out + b


def resize_bilinear(x, size, align_corners, half_pixel):
    n, h, w, c = x.shape
    oh, ow = size

    def axis(o, i):
        if align_corners and o > 1:
            src = np.arange(o) * (i - 1) / (o - 1)
        elif half_pixel:
            src = (np.arange(o) + 0.5) * (i / o) - 0.5
        else:
            src = np.arange(o) * (i / o)
        src = np.maximum(src, 0) if half_pixel else src
        lo = np.minimum(np.floor(src).astype(int), i - 1)
        hi = np.minimum(lo + 1, i - 1)
        return lo, hi, (src - lo).astype(np.float32)

    ylo, yhi, fy = axis(oh, h)
    xlo, xhi, fx = axis(ow, w)
    top = x[:, ylo][:, :, xlo] * (1 - fx)[None, None, :, None] + x[:, ylo][:, :, xhi] * fx[None, None, :, None]
    bottom = x[:, yhi][:, :, xlo] * (1 - fx)[None, None, :, None] + x[:, yhi][:, :, xhi] * fx[None, None, :, None]
    return top * (1 - fy)[None, :, None, None] + bottom * fy[None, :, None, None]


def transpose_conv(x, w, b, stride):
    n, h, wd, c = x.shape
    o, kh, kw, _ = w.shape
    out = np.zeros((n, h * stride[0], wd * stride[1], o), dtype=np.float32)
    for i in range(kh):
        for j in range(kw):
            out[:, i :: stride[0], j :: stride[1], :] += x @ w[:, i, j, :].T
    return out + b


def activate(x, code):
    return np.maximum(x, 0) if code == 1 else x


def run(model, picture):
    values = {model.inputs[0]: picture.astype(np.float32)}

    def get(index):
        if index in values:
            return values[index]
        return model.tensors[index].data.astype(np.float32)

    for op in model.operators:
        i = [get(k) if k >= 0 else None for k in op.inputs]
        k = op.kind
        if k == "DEQUANTIZE":
            r = i[0].astype(np.float32)
        elif k == "CONV_2D":
            r = activate(conv(i[0], i[1], i[2], op.options, False), op.options.scalar(3, "b"))
        elif k == "DEPTHWISE_CONV_2D":
            r = activate(conv(i[0], i[1], i[2], op.options, True), op.options.scalar(4, "b"))
        elif k == "ADD":
            r = activate(i[0] + i[1], op.options.scalar(0, "b") if op.options else 0)
        elif k == "MUL":
            r = activate(i[0] * i[1], op.options.scalar(0, "b") if op.options else 0)
        elif k == "RELU":
            r = np.maximum(i[0], 0)
        elif k == "HARD_SWISH":
            r = i[0] * np.clip(i[0] + 3, 0, 6) / 6
        elif k == "LOGISTIC":
            r = 0.5 * (1 + np.tanh(i[0] / 2))
        elif k == "AVERAGE_POOL_2D":
            r = activate(i[0].mean(axis=(1, 2), keepdims=True), op.options.scalar(5, "b"))
        elif k == "RESIZE_BILINEAR":
            size = model.tensors[op.inputs[1]].data
            r = resize_bilinear(i[0], size, op.options.scalar(2, "b"), op.options.scalar(3, "b"))
        elif k == "CUSTOM" and op.custom == "Convolution2DTransposeBias":
            stride = np.frombuffer(op.custom_options[:12], dtype="<i4")
            r = transpose_conv(i[0], i[1], i[2], (int(stride[2]), int(stride[1])))
        else:
            raise ValueError("unsupported operator %s" % (op.custom or k))
        values[op.outputs[0]] = r.astype(np.float32)
    return values[model.outputs[0]]


def main(argv):
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    model = tflite_reader.load(argv[1])
    pictures = np.fromfile(argv[2], dtype=np.float32).reshape(-1, 256, 256, 3)
    masks = np.concatenate([run(model, p[None])[..., 0] for p in pictures])
    masks.astype(np.float32).tofile(argv[3])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
