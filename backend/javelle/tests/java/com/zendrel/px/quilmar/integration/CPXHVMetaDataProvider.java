// CPXHVMetaDataProvider: the tests' version of the back end's metadata provider. Its
// lists depend on the provider name: "EMPTY" has none, any other has ID, NAME and TYPE;
// a provider named "THROW" fails. The sort field is remembered per provider.
package com.zendrel.px.quilmar.integration;

import java.util.HashMap;
import java.util.Map;
import java.util.Vector;

public class CPXHVMetaDataProvider {
    private static final Map<String, String> sortFields = new HashMap<>();
    private boolean generic;

    public CPXHVMetaDataProvider() {
        Journal.add("new meta");
    }

    public CPXHVMetaDataProvider(String first, String second) {
        Journal.add("new meta " + first + "|" + second);
    }

    public void setGeneric() {
        generic = true;
        Journal.add("setGeneric");
    }

    private Vector<String> list(String providerName) {
        if ("THROW".equals(providerName))
            throw new BackendException("no metadata for " + providerName);
        Vector<String> items = new Vector<>();
        if (!"EMPTY".equals(providerName)) {
            items.add("ID");
            items.add("NAME");
            items.add("TYPE");
        }
        return items;
    }

    public Vector<String> GetKeyFields(int applicationId, String providerName, String implementationInformation) {
        Journal.add("GetKeyFields " + applicationId + "|" + providerName + "|" + implementationInformation + "|" + generic);
        return list(providerName);
    }

    public Vector<String> GetFields(int applicationId, String providerName, String selector,
            String implementationInformation) {
        Journal.add("GetFields " + applicationId + "|" + providerName + "|" + selector + "|" + implementationInformation);
        return list(providerName);
    }

    public Vector<String> GetStructs(int applicationId, String providerName, String implementationInformation,
            String selector) {
        Journal.add("GetStructs " + applicationId + "|" + providerName + "|" + implementationInformation + "|" + selector);
        return list(providerName);
    }

    public String getSortField(int applicationId, String providerName, String implementationInformation) {
        Journal.add("getSortField " + applicationId + "|" + providerName + "|" + implementationInformation);
        synchronized (sortFields) {
            return sortFields.getOrDefault(providerName, "");
        }
    }

    public void setSortField(int applicationId, String providerName, String implementationInformation,
            String sortField) {
        Journal.add("setSortField " + applicationId + "|" + providerName + "|" + implementationInformation + "|" + sortField);
        synchronized (sortFields) {
            sortFields.put(providerName, sortField);
        }
    }
}
