// Journal: what the test back end was asked to do, one line per call, for the tests to
// read back through JNI.
package com.zendrel.px.quilmar.integration;

import java.util.ArrayList;
import java.util.List;

public final class Journal {
    private static final List<String> lines = new ArrayList<>();

    private Journal() {}

    public static synchronized void add(String line) {
        lines.add(line);
    }

    public static synchronized String text() {
        return String.join("\n", lines);
    }

    public static synchronized void clear() {
        lines.clear();
    }
}
