package touchbridge.harness;

import java.lang.reflect.InvocationTargetException;
import java.lang.reflect.Method;
import java.lang.reflect.Modifier;

/**
 * The bridge's native methods, called whether the class on the class path
 * declares them static or as instance methods.
 */
final class Panel {
    private static final Class<?> type;
    private static Object instance;

    static {
        try {
            type = Class.forName("tavisto.dm.connections.touchpanel.NativeTouchPanel");
        } catch (ClassNotFoundException e) {
            throw new IllegalStateException(e);
        }
    }

    private Panel() {}

    static Object call(String name) {
        try {
            Method method = type.getMethod(name);
            Object target = null;
            if (!Modifier.isStatic(method.getModifiers())) {
                synchronized (Panel.class) {
                    if (instance == null)
                        instance = type.getConstructor().newInstance();
                    target = instance;
                }
            }
            return method.invoke(target);
        } catch (NoSuchMethodException | IllegalAccessException | InstantiationException e) {
            throw new IllegalStateException(e);
        } catch (InvocationTargetException e) {
            throw new IllegalStateException(e.getCause());
        }
    }

    static int integer(String name) {
        return (Integer) call(name);
    }

    static String text(String name) {
        return (String) call(name);
    }

    static byte[] bytes(String name) {
        return (byte[]) call(name);
    }

    static boolean declaredStatic() {
        try {
            return Modifier.isStatic(type.getMethod("getVid").getModifiers());
        } catch (NoSuchMethodException e) {
            throw new IllegalStateException(e);
        }
    }
}
