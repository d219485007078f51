"""Reads the tables of a TensorFlow Lite model file (a FlatBuffer) without its schema compiler.

Only what the converter needs: operator codes, one subgraph's tensors and operators, and buffers.
Field numbers follow the TensorFlow Lite schema.
"""

import struct

import numpy as np


class Table:
    """One FlatBuffer table: fields read by their number in the schema."""

    def __init__(self, data, pos):
        self.data = data
        self.pos = pos
        vtable = pos - struct.unpack_from("<i", data, pos)[0]
        self.vtable = vtable
        self.vtable_size = struct.unpack_from("<H", data, vtable)[0]

    def _offset(self, field):
        entry = 4 + 2 * field
        if entry >= self.vtable_size:
            return 0
        return struct.unpack_from("<H", self.data, self.vtable + entry)[0]

    def has(self, field):
        return self._offset(field) != 0

    def scalar(self, field, fmt, default=0):
        off = self._offset(field)
        if off == 0:
            return default
        return struct.unpack_from("<" + fmt, self.data, self.pos + off)[0]

    def _indirect(self, field):
        off = self._offset(field)
        if off == 0:
            return None
        at = self.pos + off
        return at + struct.unpack_from("<I", self.data, at)[0]

    def table(self, field):
        at = self._indirect(field)
        return None if at is None else Table(self.data, at)

    def string(self, field):
        at = self._indirect(field)
        if at is None:
            return None
        length = struct.unpack_from("<I", self.data, at)[0]
        return bytes(self.data[at + 4 : at + 4 + length]).decode("utf-8")

    def vector(self, field, fmt):
        at = self._indirect(field)
        if at is None:
            return []
        length = struct.unpack_from("<I", self.data, at)[0]
        return list(struct.unpack_from("<%d%s" % (length, fmt), self.data, at + 4))

    def bytes(self, field):
        at = self._indirect(field)
        if at is None:
            return b""
        length = struct.unpack_from("<I", self.data, at)[0]
        return bytes(self.data[at + 4 : at + 4 + length])

    def tables(self, field):
        at = self._indirect(field)
        if at is None:
            return []
        length = struct.unpack_from("<I", self.data, at)[0]
        out = []
        for i in range(length):
            slot = at + 4 + 4 * i
            out.append(Table(self.data, slot + struct.unpack_from("<I", self.data, slot)[0]))
        return out


# BuiltinOperator codes of the schema that this reader names.
BUILTIN_NAMES = {
    0: "ADD",
    1: "AVERAGE_POOL_2D",
    3: "CONV_2D",
    4: "DEPTHWISE_CONV_2D",
    6: "DEQUANTIZE",
    14: "LOGISTIC",
    18: "MUL",
    19: "RELU",
    21: "RELU6",
    22: "RESHAPE",
    23: "RESIZE_BILINEAR",
    32: "CUSTOM",
    117: "HARD_SWISH",
}

# TensorType codes: the element types of tensors.
TENSOR_TYPES = {0: np.float32, 1: np.float16, 2: np.int32, 3: np.uint8, 4: np.int64}


class Tensor:
    def __init__(self, table, buffers):
        self.shape = table.vector(0, "i")
        self.type = TENSOR_TYPES.get(table.scalar(1, "b"))
        self.name = table.string(3) or ""
        data = buffers[table.scalar(2, "I")]
        self.data = None
        if data and self.type is not None:
            self.data = np.frombuffer(data, dtype=self.type).reshape(self.shape if self.shape else ())


class Operator:
    def __init__(self, table, codes):
        self.kind, self.custom = codes[table.scalar(0, "I")]
        self.inputs = table.vector(1, "i")
        self.outputs = table.vector(2, "i")
        self.options = table.table(4)
        self.custom_options = table.bytes(5)


class Model:
    def __init__(self, data):
        if len(data) < 8 or data[4:8] != b"TFL3":
            raise ValueError("not a TensorFlow Lite model")
        root = Table(data, struct.unpack_from("<I", data, 0)[0])
        codes = []
        for code in root.tables(1):
            builtin = max(code.scalar(0, "b"), code.scalar(3, "i"))
            codes.append((BUILTIN_NAMES.get(builtin, "BUILTIN_%d" % builtin), code.string(1)))
        buffers = [b.bytes(0) for b in root.tables(4)]
        subgraphs = root.tables(2)
        if len(subgraphs) != 1:
            raise ValueError("expected one subgraph, found %d" % len(subgraphs))
        graph = subgraphs[0]
        self.tensors = [Tensor(t, buffers) for t in graph.tables(0)]
        self.inputs = graph.vector(1, "i")
        self.outputs = graph.vector(2, "i")
        self.operators = [Operator(op, codes) for op in graph.tables(3)]


def load(path):
    with open(path, "rb") as f:
        return Model(f.read())
