#!/usr/bin/python3
"""The model converter on the real selfie segmentation model: the graph it writes, and what it
does with a file that is not a model.

Usage: converter_test.py MODEL.tflite (the tools folder is found beside the source tree).
"""

import collections
import os
import sys
import tempfile
import unittest

import onnx

TOOLS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tools", "segmentation-model")
sys.path.insert(0, TOOLS)
import convert  # noqa: E402

MODEL = None


class ConverterTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()

    def tearDown(self):
        self.folder.cleanup()

    def test_graph_has_the_expected_nodes_and_shapes(self):
        out = os.path.join(self.folder.name, "model.onnx")
        convert.convert_file(MODEL, out)
        model = onnx.load(out)
        onnx.checker.check_model(model)
        self.assertEqual([o.version for o in model.opset_import], [14])
        counts = collections.Counter(n.op_type for n in model.graph.node)
        self.assertEqual(
            counts,
            {
                "Conv": 54,
                "Relu": 22,
                "Add": 14,
                "HardSwish": 11,
                "Sigmoid": 11,
                "GlobalAveragePool": 10,
                "Mul": 10,
                "Resize": 3,
                "ConvTranspose": 1,
            },
        )
        dims = lambda v: [d.dim_value for d in v.type.tensor_type.shape.dim]  # noqa: E731
        self.assertEqual(dims(model.graph.input[0]), [1, 3, 256, 256])
        self.assertEqual(dims(model.graph.output[0]), [1, 1, 256, 256])
        # Every weight is stored as float32 (the source keeps float16).
        self.assertTrue(all(t.data_type == onnx.TensorProto.FLOAT for t in model.graph.initializer))
        self.assertEqual(os.stat(out).st_mode & 0o777, 0o644)

    def test_cache_gives_the_same_model_without_converting(self):
        cache = os.path.join(self.folder.name, "cache")
        first = os.path.join(self.folder.name, "first.onnx")
        second = os.path.join(self.folder.name, "second.onnx")
        self.assertEqual(convert.main(["convert.py", MODEL, first, "--cache", cache]), 0)
        self.assertEqual(len(os.listdir(cache)), 1)
        self.assertEqual(convert.main(["convert.py", MODEL, second, "--cache", cache]), 0)
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def test_a_file_that_is_not_a_model_leaves_nothing_behind(self):
        bad = os.path.join(self.folder.name, "bad.tflite")
        with open(bad, "wb") as f:
            f.write(b"\x10\x00\x00\x00XXXX" + b"\x00" * 64)
        out = os.path.join(self.folder.name, "out.onnx")
        with self.assertRaises(ValueError):
            convert.convert_file(bad, out)
        self.assertEqual(sorted(os.listdir(self.folder.name)), ["bad.tflite"])


if __name__ == "__main__":
    MODEL = sys.argv.pop(1)
    unittest.main()
