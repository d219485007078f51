#!/usr/bin/python3
"""Converts the selfie segmentation model from TensorFlow Lite to ONNX for OpenCV's dnn module.

Usage: convert.py MODEL.tflite OUT.onnx [--cache DIR]

The graph becomes NCHW with float32 weights (the file stores them as float16 behind DEQUANTIZE
operators); the custom transposed convolution at its end becomes ConvTranspose with a bias.
The result is written under a temporary name and renamed into place. With --cache, a result made
before from the same model and the same converter is copied instead of converting again.
"""

import hashlib
import os
import shutil
import sys
import tempfile

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tflite_reader  # noqa: E402

OPSET = 14

# TensorFlow Lite's Padding: SAME 0, VALID 1. Its fused activations: NONE 0, RELU 1.
PADDING_SAME = 0
ACTIVATIONS = {0: None, 1: "Relu"}


def same_pads(size, kernel, stride, dilation=1):
    """TensorFlow's SAME padding of one axis: (before, after); the extra pixel goes after."""
    out = -(-size // stride)
    total = max((out - 1) * stride + (kernel - 1) * dilation + 1 - size, 0)
    return total // 2, total - total // 2


class Converter:
    def __init__(self, model):
        self.model = model
        self.nodes = []
        self.initializers = []
        self.constants = {}  # tensor index -> float32 array, in TensorFlow Lite layout
        self.names = {}  # tensor index -> ONNX value name
        self.counter = 0

    def fresh(self, hint):
        self.counter += 1
        return "%s_%d" % (hint, self.counter)

    def constant(self, array, hint):
        name = self.fresh(hint)
        self.initializers.append(numpy_helper.from_array(np.ascontiguousarray(array), name))
        return name

    def value(self, index):
        if index in self.names:
            return self.names[index]
        if index in self.constants:
            array = self.constants[index]
            # Tensor operands of element-wise operators: NHWC becomes NCHW, a vector per channel.
            if array.ndim == 4:
                array = array.transpose(0, 3, 1, 2)
            elif array.ndim == 1 and array.size > 1:
                array = array.reshape(1, -1, 1, 1)
            self.names[index] = self.constant(array.astype(np.float32), "const")
            return self.names[index]
        raise ValueError("tensor %d has no value" % index)

    def weight(self, index):
        if index in self.constants:
            return self.constants[index]
        data = self.model.tensors[index].data
        if data is None:
            raise ValueError("weight tensor %d is not constant" % index)
        return data.astype(np.float32)

    def emit(self, op, inputs, output_index, activation=None, **attrs):
        out = self.fresh(op.lower())
        self.nodes.append(helper.make_node(op, inputs, [out], **attrs))
        if activation:
            act = self.fresh(activation.lower())
            self.nodes.append(helper.make_node(activation, [out], [act]))
            out = act
        self.names[output_index] = out

    def activation(self, options, field):
        code = options.scalar(field, "b") if options else 0
        if code not in ACTIVATIONS:
            raise ValueError("unsupported fused activation %d" % code)
        return ACTIVATIONS[code]

    def convolution(self, op, depthwise):
        t = self.model.tensors
        x, w, b = op.inputs
        o = op.options
        stride_w, stride_h = o.scalar(1, "i", 1), o.scalar(2, "i", 1)
        if depthwise:
            dil_w, dil_h = o.scalar(5, "i", 1), o.scalar(6, "i", 1)
            act = self.activation(o, 4)
        else:
            dil_w, dil_h = o.scalar(4, "i", 1), o.scalar(5, "i", 1)
            act = self.activation(o, 3)
        weights = self.weight(w)  # [O, H, W, I], or [1, H, W, C] for a depthwise one
        kh, kw = weights.shape[1], weights.shape[2]
        in_shape = t[x].shape  # NHWC
        if o.scalar(0, "b") == PADDING_SAME:
            top, bottom = same_pads(in_shape[1], kh, stride_h, dil_h)
            left, right = same_pads(in_shape[2], kw, stride_w, dil_w)
        else:
            top = bottom = left = right = 0
        if depthwise:
            channels = in_shape[3]
            onnx_w = weights.transpose(3, 0, 1, 2)  # [C, 1, H, W]
            group = channels
        else:
            onnx_w = weights.transpose(0, 3, 1, 2)
            group = 1
        inputs = [self.value(x), self.constant(onnx_w, "weight")]
        if b >= 0:
            inputs.append(self.constant(self.weight(b), "bias"))
        self.emit(
            "Conv",
            inputs,
            op.outputs[0],
            act,
            kernel_shape=[kh, kw],
            strides=[stride_h, stride_w],
            dilations=[dil_h, dil_w],
            pads=[top, left, bottom, right],
            group=group,
        )

    def transpose_convolution(self, op):
        # The custom options are three int32: padding (1 SAME, 2 VALID), stride width, stride height.
        padding, stride_w, stride_h = np.frombuffer(op.custom_options[:12], dtype="<i4")
        x, w, b = op.inputs
        weights = self.weight(w)  # [O, H, W, I]
        kh, kw = weights.shape[1], weights.shape[2]
        in_shape = self.model.tensors[x].shape
        out_shape = self.model.tensors[op.outputs[0]].shape
        if (out_shape[1], out_shape[2]) != (in_shape[1] * stride_h, in_shape[2] * stride_w) or (kh, kw) != (
            stride_h,
            stride_w,
        ):
            raise ValueError("only a transposed convolution whose kernel equals its stride is supported")
        del padding  # with kernel == stride, SAME and VALID give the same output
        self.emit(
            "ConvTranspose",
            [self.value(x), self.constant(weights.transpose(3, 0, 1, 2), "weight"), self.constant(self.weight(b), "bias")],
            op.outputs[0],
            kernel_shape=[int(kh), int(kw)],
            strides=[int(stride_h), int(stride_w)],
        )

    def resize(self, op):
        o = op.options
        align_corners, half_pixel = o.scalar(2, "b"), o.scalar(3, "b")
        mode = "align_corners" if align_corners else "half_pixel" if half_pixel else "asymmetric"
        t = self.model.tensors
        src, dst = t[op.inputs[0]].shape, t[op.outputs[0]].shape
        scales = np.array([1, 1, dst[1] / src[1], dst[2] / src[2]], dtype=np.float32)
        roi = self.constant(np.zeros(0, dtype=np.float32), "roi")
        self.emit(
            "Resize",
            [self.value(op.inputs[0]), roi, self.constant(scales, "scales")],
            op.outputs[0],
            mode="linear",
            coordinate_transformation_mode=mode,
        )

    def average_pool(self, op):
        o = op.options
        shape = self.model.tensors[op.inputs[0]].shape
        fw, fh = o.scalar(3, "i"), o.scalar(4, "i")
        if (fh, fw) != (shape[1], shape[2]):
            raise ValueError("only a global average pool is supported")
        self.emit("GlobalAveragePool", [self.value(op.inputs[0])], op.outputs[0], self.activation(o, 5))

    def convert(self):
        m = self.model
        (input_index,) = m.inputs
        (output_index,) = m.outputs
        self.names[input_index] = "input"
        for op in m.operators:
            kind = op.kind
            if kind == "DEQUANTIZE":
                self.constants[op.outputs[0]] = m.tensors[op.inputs[0]].data.astype(np.float32)
            elif kind == "CONV_2D":
                self.convolution(op, depthwise=False)
            elif kind == "DEPTHWISE_CONV_2D":
                self.convolution(op, depthwise=True)
            elif kind in ("ADD", "MUL"):
                act = self.activation(op.options, 0)
                self.emit(kind.capitalize(), [self.value(i) for i in op.inputs], op.outputs[0], act)
            elif kind == "RELU":
                self.emit("Relu", [self.value(op.inputs[0])], op.outputs[0])
            elif kind == "HARD_SWISH":
                self.emit("HardSwish", [self.value(op.inputs[0])], op.outputs[0])
            elif kind == "LOGISTIC":
                self.emit("Sigmoid", [self.value(op.inputs[0])], op.outputs[0])
            elif kind == "AVERAGE_POOL_2D":
                self.average_pool(op)
            elif kind == "RESIZE_BILINEAR":
                self.resize(op)
            elif kind == "CUSTOM" and op.custom == "Convolution2DTransposeBias":
                self.transpose_convolution(op)
            else:
                raise ValueError("unsupported operator %s" % (op.custom or kind))
        # The last node writes the graph's output under its public name.
        self.nodes[-1].output[0] = "mask"
        n, h, w, c = m.tensors[input_index].shape
        on, oh, ow, oc = m.tensors[output_index].shape
        graph = helper.make_graph(
            self.nodes,
            "selfie_segmentation",
            [helper.make_tensor_value_info("input", TensorProto.FLOAT, [n, c, h, w])],
            [helper.make_tensor_value_info("mask", TensorProto.FLOAT, [on, oc, oh, ow])],
            self.initializers,
        )
        model = helper.make_model(
            graph, producer_name="kovane-capture", opset_imports=[helper.make_operatorsetid("", OPSET)]
        )
        onnx.checker.check_model(model)
        return model


def convert_file(source, target):
    with open(source, "rb") as f:
        model = Converter(tflite_reader.Model(f.read())).convert()
    folder = os.path.dirname(os.path.abspath(target))
    os.makedirs(folder, exist_ok=True)
    fd, temporary = tempfile.mkstemp(dir=folder, prefix=".model-", suffix=".onnx")
    try:
        os.fchmod(fd, 0o644)
        with os.fdopen(fd, "wb") as out:
            out.write(model.SerializeToString())
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise


def cache_key(source):
    digest = hashlib.sha256()
    here = os.path.dirname(os.path.abspath(__file__))
    for path in (source, os.path.join(here, "convert.py"), os.path.join(here, "tflite_reader.py")):
        with open(path, "rb") as f:
            digest.update(f.read())
    digest.update(onnx.__version__.encode())
    return digest.hexdigest()


def main(argv):
    args = list(argv[1:])
    cache = None
    if "--cache" in args:
        at = args.index("--cache")
        cache = args[at + 1]
        del args[at : at + 2]
    if len(args) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    source, target = args
    cached = os.path.join(cache, cache_key(source) + ".onnx") if cache else None
    if cached and os.path.isfile(cached):
        shutil.copyfile(cached, target + ".part")
        os.replace(target + ".part", target)
        return 0
    convert_file(source, target)
    if cached:
        os.makedirs(cache, exist_ok=True)
        shutil.copyfile(target, cached + ".part")
        os.replace(cached + ".part", cached)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
