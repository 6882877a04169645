// CPXHVDataProvider: the tests' version of the back end's data provider. It journals
// every call and fails on request: a key field named THROW raises BackendException with
// the value as its message, THROWNULL one without message, THROWBAD one whose
// getMessage fails; a negative maximum raises IllegalArgumentException. The XML tree
// holds one ROW element per key value; a key field named BADHANDLE makes getXMLTree
// write through a handle it was not given.
package com.zendrel.px.quilmar.integration;

import com.nexaris.portalix.javelle.XMLDOMNode;
import java.util.ArrayList;
import java.util.Hashtable;
import java.util.List;
import java.util.TreeMap;

public class CPXHVDataProvider {
    private final List<String[]> keys = new ArrayList<>();
    private int max;

    public CPXHVDataProvider(int applicationId, String providerName, String implementationInformation,
            boolean asmRequired, String componentId, String asmPassword, String asmLogin) {
        Journal.add("new " + applicationId + "|" + providerName + "|" + implementationInformation + "|"
                + asmRequired + "|" + componentId + "|" + asmPassword + "|" + asmLogin);
    }

    public void SetKeyValue(String fieldName, int operator, String value) {
        switch (fieldName) {
            case "THROW": throw new BackendException(value);
            case "THROWNULL": throw new BackendException(null);
            case "THROWBAD": throw new BackendException(value, true);
            default: break;
        }
        keys.add(new String[] {fieldName, String.valueOf(operator), value});
        Journal.add("SetKeyValue " + fieldName + "|" + operator + "|" + value);
    }

    public void SetReturnFields(String field) {
        Journal.add("SetReturnFields " + field);
    }

    public void setLocale(String language, String country) {
        Journal.add("setLocale " + language + "|" + country);
    }

    public void setMaxNumberOfRecords(int maximum) {
        if (maximum < 0)
            throw new IllegalArgumentException("negative maximum " + maximum);
        max = maximum;
        Journal.add("setMaxNumberOfRecords " + maximum);
    }

    // The count is the number of key values set, capped by the maximum when there is one.
    public int getNumberOfRecords() {
        Journal.add("getNumberOfRecords");
        return max > 0 ? Math.min(max, keys.size()) : keys.size();
    }

    public void getXMLTree(long document, long root) {
        Journal.add("getXMLTree");
        XMLDOMNode result = new XMLDOMNode(root);
        for (String[] key : keys) {
            if (key[0].equals("BADHANDLE"))
                new XMLDOMNode(root + 8).appendElement("LOST");
            XMLDOMNode row = result.appendElement("ROW");
            row.setAttribute("FIELD", key[0]);
            row.setAttribute("OP", key[1]);
            row.appendText(key[2]);
        }
        Journal.add("root " + result.xml());
    }

    public void CloseProvider() {
        Journal.add("CloseProvider");
    }

    public void setTranslatedFieldNames(Hashtable<String, String> table) {
        Journal.add("setTranslatedFieldNames " + new TreeMap<>(table));
    }

    public void setTranslatedFieldValues(Hashtable<String, String> table) {
        Journal.add("setTranslatedFieldValues " + new TreeMap<>(table));
    }
}
