// BackendException: a failure of the test back end, optionally without a message, or
// with a getMessage that itself fails.
package com.zendrel.px.quilmar.integration;

public class BackendException extends RuntimeException {
    private final boolean failingMessage;

    public BackendException(String message) {
        this(message, false);
    }

    public BackendException(String message, boolean failingMessage) {
        super(message);
        this.failingMessage = failingMessage;
    }

    @Override
    public String getMessage() {
        if (failingMessage)
            throw new IllegalStateException("getMessage failed");
        return super.getMessage();
    }
}
