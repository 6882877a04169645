// XMLDOMNode: how the Java back end writes its result into the document the bridge
// hands to getXMLTree(document, root).
//
// The two longs the back end receives are handles of the document and of its root
// element; `new XMLDOMNode(root)` wraps one. Handles are valid only during that
// getXMLTree call and on its thread; any other value is refused with an
// IllegalArgumentException, and so is a name or text holding a character that XML cannot
// hold (control characters but tab, line feed and carriage return, lone surrogates,
// U+FFFE, U+FFFF). The natives are provided by the bridge (libjavelle).
package com.nexaris.portalix.javelle;

public final class XMLDOMNode {
    private final long handle;

    public XMLDOMNode(long handle) {
        this.handle = handle;
    }

    public long handle() {
        return handle;
    }

    // Appends a new element as the last child of this node and returns it.
    public XMLDOMNode appendElement(String name) {
        return new XMLDOMNode(appendElement(handle, name));
    }

    public void setAttribute(String name, String value) {
        setAttribute(handle, name, value);
    }

    // Appends a text node as the last child of this node.
    public void appendText(String text) {
        appendText(handle, text);
    }

    // This node and everything below it as XML text.
    public String xml() {
        return xml(handle);
    }

    private static native long appendElement(long node, String name);

    private static native void setAttribute(long node, String name, String value);

    private static native void appendText(long node, String text);

    private static native String xml(long node);
}
