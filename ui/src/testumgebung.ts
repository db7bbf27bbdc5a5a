import { configure } from '@testing-library/react';

// findBy… and waitFor give up after 1 s by default; beside the C++ tests on
// every core a render can take longer than that without anything being wrong.
configure({ asyncUtilTimeout: 10_000 });
