// The C interface from C#, by P/Invoke: an M_EqStd filled by path and
// written as JSON, which must equal what the C++ library writes for the same
// request; a whole request's document read back; the catalogue walked; a
// failure's code and text. The C++ side's JSON comes from the helper program
// named by the first argument (request_json), which prints two lines: the
// small request below, filled with the C++ classes, and the example's full
// request. The interface's version must be the one that msglib_c.h, named by
// the second argument, defines.
//   mono CApiTest.exe <request_json program> <msglib_c.h>
using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

static class Native {
    // msglib_c.dll on Windows; on Linux Mono adds the "lib" prefix and finds
    // libmsglib_c.so through LD_LIBRARY_PATH. The default calling convention
    // is __stdcall on 32-bit Windows, as the library's.
    const string Lib = "msglib_c";

    [DllImport(Lib)] public static extern int msglib_c_version();
    [DllImport(Lib)] public static extern int msglib_c_last_error(byte[] buffer, int size, out int length);
    [DllImport(Lib)] public static extern int msglib_c_error(IntPtr obj, byte[] buffer, int size, out int length);
    [DllImport(Lib)] public static extern int msglib_c_new([MarshalAs(UnmanagedType.LPStr)] string className,
                                                           out IntPtr obj);
    [DllImport(Lib)] public static extern int msglib_c_free(IntPtr obj);
    [DllImport(Lib)] public static extern int msglib_c_equal(IntPtr a, IntPtr b, out int equal);
    [DllImport(Lib)] public static extern int msglib_c_set_int(IntPtr obj, string path, int value);
    [DllImport(Lib)] public static extern int msglib_c_set_double(IntPtr obj, string path, double value);
    [DllImport(Lib)] public static extern int msglib_c_get_double(IntPtr obj, string path, out double value);
    [DllImport(Lib)] public static extern int msglib_c_set_bool(IntPtr obj, string path, int value);
    [DllImport(Lib)] public static extern int msglib_c_set_string(IntPtr obj, string path, string text);
    [DllImport(Lib)] public static extern int msglib_c_set_date(IntPtr obj, string path, string text);
    [DllImport(Lib)] public static extern int msglib_c_set_doubles(IntPtr obj, string path, double[] values,
                                                                   int count);
    [DllImport(Lib)] public static extern int msglib_c_count(IntPtr obj, string path, out int count);
    [DllImport(Lib)] public static extern int msglib_c_resize(IntPtr obj, string path, int count);
    [DllImport(Lib)] public static extern int msglib_c_append_message(IntPtr obj, string path, IntPtr element);
    [DllImport(Lib)] public static extern int msglib_c_to_json(IntPtr obj, int flags, byte[] buffer, int size,
                                                               out int length);
    [DllImport(Lib)] public static extern int msglib_c_from_json(IntPtr obj, byte[] text, int size, int flags);
    [DllImport(Lib)] public static extern int msglib_c_class_count(out int count);
    [DllImport(Lib)] public static extern int msglib_c_class_at(int index, out int number);
    [DllImport(Lib)] public static extern int msglib_c_class_by_name(string name, out int number);
    [DllImport(Lib)] public static extern int msglib_c_class_name(int number, byte[] buffer, int size,
                                                                  out int length);
    [DllImport(Lib)] public static extern int msglib_c_field_count(int number, out int count);
    [DllImport(Lib)] public static extern int msglib_c_field_label(int number, int index, byte[] buffer, int size,
                                                                   out int length);
    [DllImport(Lib)] public static extern int msglib_c_field_info(int number, int index, out int tag, out int kind,
                                                                  out int memberClass);
}

static class CApiTest {
    const int Ok = 0, BadJson = -40, UnknownClass = -42, BadPath = -60, WrongKind = -62, BufferTooSmall = -64;
    static int passed, failed;

    static void Check(bool ok, string what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            Console.WriteLine("CApiTest: check failed: " + what);
        }
    }

    static void Equal<T>(T actual, T expected, string what) {
        Check(EqualityComparer<T>.Default.Equals(actual, expected),
              what + ": " + actual + "\n    is not\n    " + expected);
    }

    static string LastError() {
        var buffer = new byte[2048];
        int length;
        if (Native.msglib_c_last_error(buffer, buffer.Length, out length) != Ok) return "(no text)";
        return Encoding.UTF8.GetString(buffer, 0, length);
    }

    static void Succeeds(int code, string call) {
        Check(code == Ok, call + " returned " + code + ": " + LastError());
    }

    // A text through a buffer of the caller's: its length first, then the text.
    delegate int TextCall(byte[] buffer, int size, out int length);
    static string Text(TextCall call) {
        int length;
        int code = call(null, 0, out length);
        if (code == Ok) return "";
        Equal(code, BufferTooSmall, "asking a text's length");
        var buffer = new byte[length + 1];
        Succeeds(call(buffer, buffer.Length, out length), "a text into its buffer");
        return Encoding.UTF8.GetString(buffer, 0, length);
    }

    static string Json(IntPtr obj) {
        return Text((byte[] b, int s, out int l) => Native.msglib_c_to_json(obj, 0, b, s, out l));
    }

    static IntPtr New(string className) {
        IntPtr obj;
        Succeeds(Native.msglib_c_new(className, out obj), "msglib_c_new " + className);
        return obj;
    }

    // The request that the helper fills with the C++ classes alike.
    static void Fill(IntPtr request) {
        Succeeds(Native.msglib_c_set_string(request, "mOptStd.sOptRight", "CALL"), "sOptRight");
        Succeeds(Native.msglib_c_set_double(request, "mOptStd.dStrike", 100.0), "dStrike");
        Succeeds(Native.msglib_c_set_bool(request, "mSensitivityB.bZorGreeksCalcYN", 1), "bZorGreeksCalcYN");
        Succeeds(Native.msglib_c_resize(request, "maUnderSpecB", 2), "maUnderSpecB");
        Succeeds(Native.msglib_c_append_message(request, "maUnderData", IntPtr.Zero), "maUnderData");
        Succeeds(Native.msglib_c_append_message(request, "maUnderData", IntPtr.Zero), "maUnderData");
        for (int k = 0; k < 2; ++k) {
            Succeeds(Native.msglib_c_set_double(request, "maUnderSpecB[" + k + "].dBasePrice", 100.0 + 10.0 * k),
               "dBasePrice");
            Succeeds(Native.msglib_c_set_string(request, "maUnderSpecB[" + k + "].sCcy", "KRW"), "sCcy");
            var correlations = new double[] { k == 0 ? 1.0 : 0.3, k == 1 ? 1.0 : 0.3 };
            Succeeds(Native.msglib_c_set_doubles(request, "maUnderData[" + k + "].daCorrCoeff", correlations, 2),
               "daCorrCoeff");
            Succeeds(Native.msglib_c_set_double(request, "maUnderData[" + k + "].mQuantoB.dFxVol", 0.12), "dFxVol");
        }
        Succeeds(Native.msglib_c_set_string(request, "mDcntCrv.mZorRateCrvB.sCcy", "EUR"), "sCcy");
        Succeeds(Native.msglib_c_set_int(request, "mDcntCrv.mZorRateCrvB.iRateCrvId", 7), "iRateCrvId");
        Succeeds(Native.msglib_c_set_date(request, "mOptSched.nEndDate", "20271215"), "nEndDate");
    }

    // The number that the header's "#define MSGLIB_C_VERSION" line gives.
    static int HeaderVersion(string header) {
        const string prefix = "#define MSGLIB_C_VERSION ";
        foreach (string line in File.ReadAllLines(header))
            if (line.StartsWith(prefix)) return int.Parse(line.Substring(prefix.Length).Trim());
        Check(false, "no MSGLIB_C_VERSION in " + header);
        return -1;
    }

    static string[] CppJson(string helper) {
        var start = new ProcessStartInfo(helper) { UseShellExecute = false, RedirectStandardOutput = true };
        using (var process = Process.Start(start)) {
            string output = process.StandardOutput.ReadToEnd();
            process.WaitForExit();
            Equal(process.ExitCode, 0, helper + "'s exit code");
            return output.Split(new[] { '\n' }, StringSplitOptions.RemoveEmptyEntries);
        }
    }

    static int Main(string[] args) {
        Equal(Native.msglib_c_version(), HeaderVersion(args[1]), "msglib_c_version");
        string[] expected = CppJson(args[0]);
        Equal(expected.Length, 2, "lines from the helper");

        // Filled by path: the C++ library's JSON for the same request.
        IntPtr request = New("M_EqStd");
        Fill(request);
        Equal(Json(request), expected[0], "the request's JSON");

        // The example's whole request read back, and written again.
        IntPtr whole = New("M_EqStd");
        byte[] document = Encoding.UTF8.GetBytes(expected[1]);
        Succeeds(Native.msglib_c_from_json(whole, document, document.Length, 0), "msglib_c_from_json");
        Equal(Json(whole), expected[1], "the whole request's JSON");
        double strike;
        Succeeds(Native.msglib_c_get_double(whole, "mOptStd.dStrike", out strike), "get dStrike");
        Equal(strike, 100.0, "mOptStd.dStrike");
        int count;
        Succeeds(Native.msglib_c_count(whole, "maUnderData[1].mVolData.maVolSurface", out count), "count");
        Equal(count, 10, "maUnderData[1].mVolData.maVolSurface's count");
        int same;
        Succeeds(Native.msglib_c_equal(request, whole, out same), "msglib_c_equal");
        Equal(same, 0, "two different requests are equal");

        // The catalogue: every class in the order of its name, M_EqStd's fields.
        int classes;
        Succeeds(Native.msglib_c_class_count(out classes), "msglib_c_class_count");
        Check(classes > 1000, "the catalogue's classes: " + classes);
        string previous = "";
        bool ordered = true;
        for (int i = 0; i < classes; ++i) {
            int number;
            Succeeds(Native.msglib_c_class_at(i, out number), "msglib_c_class_at");
            string name = Text((byte[] b, int s, out int l) => Native.msglib_c_class_name(number, b, s, out l));
            if (string.CompareOrdinal(previous, name) >= 0) ordered = false;
            previous = name;
        }
        Check(ordered, "the classes come in the order of their names");
        int eqStd, fields;
        Succeeds(Native.msglib_c_class_by_name("M_EqStd", out eqStd), "msglib_c_class_by_name");
        Equal(eqStd, 3540, "M_EqStd's number");
        Succeeds(Native.msglib_c_field_count(eqStd, out fields), "msglib_c_field_count");
        // The fields the test fills, found by their labels wherever the
        // dictionary puts them, in the order that the JSON keeps.
        var labels = new List<string>();
        bool found = false;
        for (int i = 0; i < fields; ++i) {
            int index = i, tag, kind, member;
            labels.Add(Text((byte[] b, int s, out int l) => Native.msglib_c_field_label(eqStd, index, b, s, out l)));
            Succeeds(Native.msglib_c_field_info(eqStd, i, out tag, out kind, out member), "msglib_c_field_info");
            if (labels[i] == "maUnderSpecB") {
                found = true;
                Equal(tag, 4533, "maUnderSpecB's tag");
                Equal(kind, 8, "maUnderSpecB's kind");
                Equal(Text((byte[] b, int s, out int l) => Native.msglib_c_class_name(member, b, s, out l)),
                      "M_UnderSpecB", "maUnderSpecB's member class");
            }
        }
        Check(found, "M_EqStd has a field maUnderSpecB");
        string[] filled = { "mOptStd", "mSensitivityB", "maUnderSpecB", "maUnderData", "mDcntCrv", "mOptSched" };
        int previousField = -1;
        foreach (string label in filled) {
            int at = labels.IndexOf(label);
            Check(at > previousField, "M_EqStd's field " + label + " after the one before it: " + string.Join(" ", labels));
            previousField = at;
        }

        // Failures: codes and texts, for the thread and on the object.
        Equal(Native.msglib_c_set_double(request, "mOptStd..x", 1.0), BadPath, "a bad path's code");
        Equal(LastError(), "msglib_c_set_double: M_EqStd: a label expected at byte 8 of the path at mOptStd.",
              "a bad path's text");
        Equal(Native.msglib_c_set_double(request, "mOptStd.sOptRight", 1.0), WrongKind, "a wrong kind's code");
        Equal(Text((byte[] b, int s, out int l) => Native.msglib_c_error(request, b, s, out l)),
              "msglib_c_set_double: M_EqStd: mOptStd.sOptRight is a field of kind string, not double",
              "the object's text");
        byte[] bad = Encoding.UTF8.GetBytes("{\"mOptStd\":{\"dStrike\":\"x\"}}");
        Equal(Native.msglib_c_from_json(request, bad, bad.Length, 0), BadJson, "a bad document's code");
        Equal(Json(request), expected[0], "the request after a bad document");
        IntPtr none;
        Equal(Native.msglib_c_new("M_Nothing", out none), UnknownClass, "an unknown class's code");
        Equal(LastError(), "msglib_c_new: no class \"M_Nothing\" in the catalogue", "an unknown class's text");

        Succeeds(Native.msglib_c_free(request), "msglib_c_free");
        Succeeds(Native.msglib_c_free(whole), "msglib_c_free");
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
